DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{COL_CHECK}}(i_schema, i_table_name) IS TRUE THEN
    INSERT INTO {{COLREG}} (database_name, table_name, schema, column_name, vyr_type, column_size, decimal_digits,
        description, object_flags, object_id)
    VALUES (i_database_name, i_table_name, i_schema, i_column_name, i_vyr_type, i_column_size, i_decimal_digits,
        i_description, i_object_flags, i_object_id);
    sql_code := 0;
  END IF;
  RETURN sql_code;
END;
