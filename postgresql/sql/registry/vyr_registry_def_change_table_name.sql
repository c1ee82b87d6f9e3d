DECLARE
  sql_code        integer;
  old_table_name  {{REGISTRY}}.table_name%TYPE;
  tab_schema      {{REGISTRY}}.schema%TYPE;
BEGIN
  sql_code := -1;
  IF {{REG_CHECK}}(wanted_registration_id) IS TRUE THEN
    SELECT table_name, schema INTO old_table_name, tab_schema FROM {{REGISTRY}}
     WHERE registration_id = wanted_registration_id;
    UPDATE {{REGISTRY}} SET table_name = new_table_name
     WHERE registration_id = wanted_registration_id;
    UPDATE {{COLREG}} SET table_name = new_table_name
     WHERE table_name = old_table_name AND schema = tab_schema;
    UPDATE {{METADATA}} SET object_name = new_table_name
     WHERE object_name = old_table_name AND object_owner = tab_schema
       AND object_type = 1;
    sql_code := 0;
  END IF;
  RETURN sql_code;
END;
