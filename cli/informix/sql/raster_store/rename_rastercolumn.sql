-- A raster column's table renamed, by the column's owner or the admin.
CREATE PROCEDURE {routine} (rastercolumn_id_v INTEGER, table_name_v VARCHAR(160))
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {raster_columns}
      WHERE rastercolumn_id = rastercolumn_id_v AND owner <> USER) THEN
    RAISE EXCEPTION -273;
  END IF;
  UPDATE {raster_columns} SET table_name = table_name_v WHERE rastercolumn_id = rastercolumn_id_v;
END PROCEDURE;
