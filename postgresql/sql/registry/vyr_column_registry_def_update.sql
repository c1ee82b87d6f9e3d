DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{COL_CHECK}}(i_schema, i_table_name) IS TRUE THEN
    UPDATE {{COLREG}}
       SET vyr_type = i_vyr_type, column_size = i_column_size, decimal_digits = i_decimal_digits,
           description = i_description, object_flags = i_object_flags, object_id = i_object_id
     WHERE database_name = i_database_name AND table_name = i_table_name AND schema = i_schema
       AND column_name = i_column_name;
    sql_code := 0;
  END IF;
  RETURN sql_code;
END;
