DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{COL_CHECK}}(i_schema, i_table_name) IS TRUE THEN
    UPDATE {{COLREG}} SET column_name = i_new_column_name
     WHERE database_name = i_database_name AND table_name = i_table_name AND schema = i_schema
       AND column_name = i_column_name;
    sql_code := 0;
  END IF;
  RETURN sql_code;
END;
