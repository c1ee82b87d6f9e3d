-- A user creates XML indexes in his own name only; the admin in anyone's.
DECLARE
  sql_code    integer;
  o_index_id  {{XMLINDEXES}}.index_id%TYPE;
BEGIN
  sql_code := -1;
  o_index_id := -1;
  IF session_user <> '{{ADMIN}}' AND session_user <> i_owner THEN
    RAISE EXCEPTION 'Not owner of XML index %.', i_index_name;
  END IF;
  INSERT INTO {{XMLINDEXES}} (index_name, owner, index_type, description)
  VALUES (i_index_name, i_owner, i_index_type, i_description);
  SELECT index_id INTO o_index_id FROM {{XMLINDEXES}}
   WHERE index_name = i_index_name AND owner = i_owner AND index_type = i_index_type;
  RETURN o_index_id;
END;
