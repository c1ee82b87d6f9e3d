-- A layer's description, flags, extent and settings, changed by its owner or the admin;
-- a z (or m) range whose minimum is above its maximum is stored as NULL.
CREATE PROCEDURE {routine} (layer_idVAR INTEGER, descriptionVAR VARCHAR(65), eflagsVAR INTEGER, layer_maskVAR INTEGER,
    minxVAR FLOAT, minyVAR FLOAT, maxxVAR FLOAT, maxyVAR FLOAT, minzVAR FLOAT, minmVAR FLOAT, maxzVAR FLOAT,
    maxmVAR FLOAT, layer_configVAR VARCHAR(32), optimal_array_sizeVAR INTEGER, stats_dateVAR INTEGER,
    minimum_idVAR BIGINT, secondary_sridVAR INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  DEFINE low_z FLOAT;
  DEFINE high_z FLOAT;
  DEFINE low_m FLOAT;
  DEFINE high_m FLOAT;
  ON EXCEPTION IN (-266, -273) SET sql_code
    IF sql_code = -266 THEN RETURN -20220; END IF;
    RETURN -20025;
  END EXCEPTION;
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {layers} WHERE layer_id = layer_idVAR AND owner <> USER) THEN
    RETURN -20025;
  END IF;
  LET low_z = minzVAR;
  LET high_z = maxzVAR;
  IF minzVAR > maxzVAR THEN LET low_z = NULL; LET high_z = NULL; END IF;
  LET low_m = minmVAR;
  LET high_m = maxmVAR;
  IF minmVAR > maxmVAR THEN LET low_m = NULL; LET high_m = NULL; END IF;
  UPDATE {layers} SET description = descriptionVAR, eflags = eflagsVAR, layer_mask = layer_maskVAR, minx = minxVAR,
      miny = minyVAR, maxx = maxxVAR, maxy = maxyVAR, minz = low_z, maxz = high_z, minm = low_m, maxm = high_m,
      layer_config = layer_configVAR, optimal_array_size = optimal_array_sizeVAR, stats_date = stats_dateVAR,
      minimum_id = minimum_idVAR, secondary_srid = secondary_sridVAR
    WHERE layer_id = layer_idVAR;
  RETURN 0;
END PROCEDURE;
