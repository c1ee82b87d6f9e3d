-- A raster column's row removed by its owner or the admin.
CREATE PROCEDURE {routine} (rastercolumn_id_v INTEGER)
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {raster_columns}
      WHERE rastercolumn_id = rastercolumn_id_v AND owner <> USER) THEN
    RAISE EXCEPTION -274;
  END IF;
  DELETE FROM {raster_columns} WHERE rastercolumn_id = rastercolumn_id_v;
END PROCEDURE;
