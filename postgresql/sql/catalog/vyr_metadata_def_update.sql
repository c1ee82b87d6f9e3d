-- Only the row's owner or the admin changes a metadata row.
DECLARE
  l_owner  {{METADATA}}.object_owner%TYPE;
  l_name   {{METADATA}}.object_name%TYPE;
BEGIN
  SELECT object_owner, object_name INTO l_owner, l_name FROM {{METADATA}} WHERE record_id = i_record_id;
  IF FOUND AND session_user <> '{{ADMIN}}' AND session_user <> l_owner THEN
    RAISE EXCEPTION 'Not owner of table %.%', l_owner, l_name;
  END IF;
  UPDATE {{METADATA}}
     SET class_name = i_class_name, property = i_property, prop_value = i_prop_value,
         description = i_description, creation_date = i_creation_date
   WHERE record_id     = i_record_id;
  RETURN 0;
END;
