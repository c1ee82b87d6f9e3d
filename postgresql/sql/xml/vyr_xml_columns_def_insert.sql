-- XML columns belong to the owner of the registered table (or the admin).
DECLARE
  sql_code     integer;
  o_column_id  {{XMLCOLUMNS}}.column_id%TYPE;
  r_owner      {{REGISTRY}}.owner%TYPE;
  r_schema     {{REGISTRY}}.schema%TYPE;
  r_table      {{REGISTRY}}.table_name%TYPE;
BEGIN
  sql_code := -1;
  o_column_id := -1;
  SELECT owner, schema, table_name INTO r_owner, r_schema, r_table FROM {{REGISTRY}}
   WHERE registration_id = i_registration_id;
  IF FOUND AND session_user <> '{{ADMIN}}' AND session_user <> r_owner THEN
    RAISE EXCEPTION 'Not owner of table %.%', r_schema, r_table;
  END IF;
  INSERT INTO {{XMLCOLUMNS}} (registration_id, column_name, index_id, minimum_id, config_keyword, xflags)
  VALUES (i_registration_id, i_column_name, i_index_id, i_minimum_id, i_config_keyword, i_xflags);
  SELECT column_id INTO o_column_id FROM {{XMLCOLUMNS}}
   WHERE registration_id = i_registration_id AND column_name = i_column_name;
  RETURN o_column_id;
END;
