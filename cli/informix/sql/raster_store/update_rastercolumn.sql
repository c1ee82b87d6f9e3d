-- A raster column's description, keyword, lowest id and mask, changed by its owner or
-- the admin.
CREATE PROCEDURE {routine} (rastercolumn_id_v INTEGER, description_v VARCHAR(65), config_keyword_v VARCHAR(32),
    minimum_id_v INTEGER, rastercolumn_mask_v INTEGER)
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {raster_columns}
      WHERE rastercolumn_id = rastercolumn_id_v AND owner <> USER) THEN
    RAISE EXCEPTION -273;
  END IF;
  UPDATE {raster_columns} SET description = description_v, config_keyword = config_keyword_v,
      minimum_id = minimum_id_v, rastercolumn_mask = rastercolumn_mask_v
    WHERE rastercolumn_id = rastercolumn_id_v;
END PROCEDURE;
