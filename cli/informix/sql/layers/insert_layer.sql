-- A layer of the caller's own (or any for the admin) with its geometry-columns row: an
-- existing geometry-columns row is kept, one written by this call is taken back when
-- the layer row fails (-20019 for a layer that exists).
CREATE FUNCTION {routine} (layer_idVAR INTEGER, descriptionVAR VARCHAR(65), database_nameVAR VARCHAR(32),
    ownerVAR VARCHAR(32), table_nameVAR VARCHAR(128), spatial_columnVAR VARCHAR(128), eflagsVAR INTEGER,
    layer_maskVAR INTEGER, minxVAR FLOAT, minyVAR FLOAT, maxxVAR FLOAT, maxyVAR FLOAT, minzVAR FLOAT, minmVAR FLOAT,
    maxzVAR FLOAT, maxmVAR FLOAT, cdateVAR INTEGER, layer_configVAR VARCHAR(32), optimal_array_sizeVAR INTEGER,
    stats_dateVAR INTEGER, minimum_idVAR BIGINT, sridVAR INTEGER, base_layer_idVAR INTEGER,
    secondary_sridVAR INTEGER, geo_typeVAR INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  DEFINE result INTEGER;
  DEFINE geocol_written INTEGER;
  IF USER <> 'vyr' AND ownerVAR <> USER THEN
    RETURN -20025;
  END IF;
  LET result = 0;
  LET geocol_written = 1;
  BEGIN
    ON EXCEPTION SET sql_code
      IF sql_code = -100 THEN RAISE EXCEPTION -100; END IF;
      IF sql_code = -275 THEN RETURN -20025; END IF;
      IF sql_code <> -268 THEN RETURN sql_code; END IF;
      LET geocol_written = 0;
    END EXCEPTION WITH RESUME;
    INSERT INTO {geometry_columns} (f_table_catalog, f_table_schema, f_table_name, f_geometry_column, geometry_type,
        srid)
      VALUES (database_nameVAR, ownerVAR, table_nameVAR, spatial_columnVAR, geo_typeVAR, sridVAR);
  END;
  BEGIN
    ON EXCEPTION SET sql_code
      IF sql_code = -100 THEN RAISE EXCEPTION -100; END IF;
      IF sql_code = -275 THEN LET result = -20025;
      ELIF sql_code = -268 THEN LET result = -20019;
      ELSE LET result = sql_code;
      END IF;
    END EXCEPTION WITH RESUME;
    INSERT INTO {layers} (layer_id, description, database_name, owner, table_name, spatial_column, eflags,
        layer_mask, minx, miny, maxx, maxy, minz, maxz, minm, maxm, cdate, layer_config, optimal_array_size,
        stats_date, minimum_id, srid, base_layer_id, secondary_srid)
      VALUES (layer_idVAR, descriptionVAR, database_nameVAR, ownerVAR, table_nameVAR, spatial_columnVAR, eflagsVAR,
        layer_maskVAR, minxVAR, minyVAR, maxxVAR, maxyVAR, minzVAR, maxzVAR, minmVAR, maxmVAR, cdateVAR,
        layer_configVAR, optimal_array_sizeVAR, stats_dateVAR, minimum_idVAR, sridVAR, base_layer_idVAR,
        secondary_sridVAR);
  END;
  IF result <> 0 AND geocol_written = 1 THEN
    DELETE FROM {geometry_columns} WHERE f_table_catalog = database_nameVAR AND f_table_schema = ownerVAR
      AND f_table_name = table_nameVAR AND f_geometry_column = spatial_columnVAR;
  END IF;
  RETURN result;
END FUNCTION;
