DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{RASCOL_CHECK}}(i_rastercolumn_id) IS TRUE THEN
    UPDATE {{RASCOL}}
       SET description = i_description, config_keyword = i_config_keyword, minimum_id = i_minimum_id,
           rastercolumn_mask = i_rastercolumn_mask
     WHERE rastercolumn_id = i_rastercolumn_id;
  END IF;
  RETURN 0;
END;
