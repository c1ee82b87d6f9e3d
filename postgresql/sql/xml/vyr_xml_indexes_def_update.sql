DECLARE
  l_owner {{XMLINDEXES}}.owner%TYPE;
BEGIN
  SELECT owner INTO l_owner FROM {{XMLINDEXES}} WHERE index_id = i_index_id;
  IF FOUND AND session_user <> '{{ADMIN}}' AND session_user <> l_owner THEN
    RAISE EXCEPTION 'Not owner of XML index %.', i_index_id;
  END IF;
  UPDATE {{XMLINDEXES}} SET index_name = i_index_name, description = i_description
   WHERE index_id = i_index_id;
  RETURN 0;
END;
