DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{RASCOL_CHECK}}(i_rastercolumn_id) IS TRUE THEN
    UPDATE {{RASCOL}}
       SET raster_column = i_raster_column, description = i_description, rastercolumn_mask = i_rastercolumn_mask
     WHERE rastercolumn_id = i_rastercolumn_id;
  END IF;
  RETURN 0;
END;
