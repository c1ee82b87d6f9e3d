DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{RASCOL_CHECK}}(i_rastercolumn_id) IS TRUE THEN
    UPDATE {{RASCOL}} SET table_name = i_table_name WHERE rastercolumn_id = i_rastercolumn_id;
  END IF;
  RETURN 0;
END;
