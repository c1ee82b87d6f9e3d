-- Tags belong to their index's owner (or the admin).
DECLARE
  l_owner {{XMLINDEXES}}.owner%TYPE;
BEGIN
  SELECT owner INTO l_owner FROM {{XMLINDEXES}} WHERE index_id = i_index_id;
  IF FOUND AND session_user <> '{{ADMIN}}' AND session_user <> l_owner THEN
    RAISE EXCEPTION 'Not owner of XML index %.', i_index_id;
  END IF;
  UPDATE {{XMLTAGS}}
     SET tag_alias = i_tag_alias, description = i_description, is_excluded = i_is_excluded
   WHERE index_id = i_index_id AND tag_name = i_tag_name;
  RETURN 0;
END;
