-- A raster column registered by the owner of its table or by the admin; any other
-- caller's row is refused with the DBMS's own no-permission error.
CREATE PROCEDURE {routine} (rastercolumn_id_v INTEGER, description_v VARCHAR(65), database_name_v VARCHAR(32),
    owner_v VARCHAR(32), table_name_v VARCHAR(128), raster_column_v VARCHAR(128), cdate_v INTEGER,
    config_keyword_v VARCHAR(32), minimum_id_v INTEGER, base_rastercolumn_id_v INTEGER,
    rastercolumn_mask_v INTEGER, srid_v INTEGER)
  IF USER <> 'vyr' AND owner_v <> USER THEN
    RAISE EXCEPTION -275;
  END IF;
  INSERT INTO {raster_columns} (rastercolumn_id, description, database_name, owner, table_name, raster_column,
      cdate, config_keyword, minimum_id, base_rastercolumn_id, rastercolumn_mask, srid)
    VALUES (rastercolumn_id_v, description_v, database_name_v, owner_v, table_name_v, raster_column_v, cdate_v,
      config_keyword_v, minimum_id_v, base_rastercolumn_id_v, rastercolumn_mask_v, srid_v);
END PROCEDURE;
