-- Tags belong to their index's owner (or the admin).
DECLARE
  sql_code  integer;
  o_tag_id  {{XMLTAGS}}.tag_id%TYPE;
  l_owner   {{XMLINDEXES}}.owner%TYPE;
BEGIN
  sql_code := -1;
  o_tag_id := -1;
  SELECT owner INTO l_owner FROM {{XMLINDEXES}} WHERE index_id = i_index_id;
  IF FOUND AND session_user <> '{{ADMIN}}' AND session_user <> l_owner THEN
    RAISE EXCEPTION 'Not owner of XML index %.', i_index_id;
  END IF;
  SELECT nextval('{{XMLTAGS}}_tag_id_seq') into o_tag_id;
  INSERT INTO {{XMLTAGS}} (tag_id, index_id, tag_name, data_type, tag_alias, description, is_excluded)
  VALUES (o_tag_id, i_index_id, i_tag_name, i_data_type, i_tag_alias, i_description, i_is_excluded);
  RETURN o_tag_id;
END;
