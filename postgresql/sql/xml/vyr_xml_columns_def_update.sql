-- XML columns belong to the owner of the registered table (or the admin).
DECLARE
  r_owner   {{REGISTRY}}.owner%TYPE;
  r_schema  {{REGISTRY}}.schema%TYPE;
  r_table   {{REGISTRY}}.table_name%TYPE;
BEGIN
  SELECT r.owner, r.schema, r.table_name INTO r_owner, r_schema, r_table
    FROM {{REGISTRY}} r JOIN {{XMLCOLUMNS}} x ON x.registration_id = r.registration_id
   WHERE x.column_id = i_column_id;
  IF FOUND AND session_user <> '{{ADMIN}}' AND session_user <> r_owner THEN
    RAISE EXCEPTION 'Not owner of table %.%', r_schema, r_table;
  END IF;
  IF i_minimum_id IS NOT NULL THEN
    UPDATE {{XMLCOLUMNS}}
       SET index_id = i_index_id, minimum_id = i_minimum_id, config_keyword = i_config_keyword, xflags = i_xflags
     WHERE column_id = i_column_id;
  ELSE
    UPDATE {{XMLCOLUMNS}} SET index_id = i_index_id WHERE column_id = i_column_id;
  END IF;
  RETURN 0;
END;
