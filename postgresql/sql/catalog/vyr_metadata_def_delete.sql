-- Only the rows' owner or the admin deletes metadata rows; unused id slots hold -1.
DECLARE
  l_owner  {{METADATA}}.object_owner%TYPE;
  l_name   {{METADATA}}.object_name%TYPE;
BEGIN
  IF session_user <> '{{ADMIN}}' THEN
    SELECT object_owner, object_name INTO l_owner, l_name FROM {{METADATA}}
     WHERE record_id IN (i_record_id_1, i_record_id_2, i_record_id_3, i_record_id_4, i_record_id_5,
                         i_record_id_6, i_record_id_7, i_record_id_8, i_record_id_9, i_record_id_10)
       AND object_owner <> session_user
     LIMIT 1;
    IF FOUND THEN
      RAISE EXCEPTION 'Not owner of table %.%', l_owner, l_name;
    END IF;
  END IF;
  DELETE FROM {{METADATA}} WHERE record_id
      IN (i_record_id_1, i_record_id_2, i_record_id_3, i_record_id_4, i_record_id_5,
          i_record_id_6, i_record_id_7, i_record_id_8, i_record_id_9, i_record_id_10);
  RETURN 0;
END;
