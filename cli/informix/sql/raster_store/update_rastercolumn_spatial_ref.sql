-- The text of the spatial reference a raster column uses, changed by the column's owner
-- or the admin; a column without a row changes nothing.
CREATE PROCEDURE {routine} (rastercolumn_id_v INTEGER, srtext_v CHAR(2048))
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {raster_columns}
      WHERE rastercolumn_id = rastercolumn_id_v AND owner <> USER) THEN
    RAISE EXCEPTION -273;
  END IF;
  UPDATE {spatial_references} SET srtext = srtext_v
    WHERE srid = (SELECT srid FROM {raster_columns} WHERE rastercolumn_id = rastercolumn_id_v);
END PROCEDURE;
