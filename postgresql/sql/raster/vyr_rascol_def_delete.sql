-- Only the owner or the admin removes a raster column's row; a missing row is no error.
BEGIN
  IF EXISTS (SELECT 1 FROM {{RASCOL}} WHERE rastercolumn_id = i_rastercolumn_id) THEN
    PERFORM {{RASCOL_CHECK}}(i_rastercolumn_id);
  END IF;
  DELETE FROM {{RASCOL}} WHERE rastercolumn_id = i_rastercolumn_id;
  RETURN 0;
END;
