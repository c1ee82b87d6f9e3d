DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{REG_CHECK}}(i_registration_id) IS TRUE THEN
    DELETE FROM {{COLREG}} WHERE (schema, table_name)
      IN (SELECT schema, table_name FROM {{REGISTRY}}
           WHERE registration_id = i_registration_id);
    DELETE FROM {{MVMODIFIED}} WHERE registration_id = i_registration_id;
    DELETE FROM {{REGISTRY}} WHERE registration_id = i_registration_id;
    sql_code := 0;
  END IF;
  RETURN sql_code;
END;
