-- The statistics row of a layer and version, written by the layer's owner or the admin.
CREATE FUNCTION {routine} (i_layer_id INTEGER, i_version_id INTEGER, i_minx FLOAT, i_miny FLOAT, i_maxx FLOAT,
    i_maxy FLOAT, i_minz FLOAT, i_minm FLOAT, i_maxz FLOAT, i_maxm FLOAT, i_total_features BIGINT,
    i_total_points BIGINT)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION SET sql_code
    IF sql_code = -275 THEN RETURN -20025; END IF;
    RETURN sql_code;
  END EXCEPTION;
  IF USER <> 'vyr' AND NOT EXISTS (SELECT 1 FROM {layers} WHERE layer_id = i_layer_id AND owner = USER) THEN
    RETURN -20025;
  END IF;
  INSERT INTO {vyr_layer_stats} (layer_id, version_id, minx, miny, maxx, maxy, minz, minm, maxz, maxm,
      total_features, total_points, last_analyzed)
    VALUES (i_layer_id, i_version_id, i_minx, i_miny, i_maxx, i_maxy, i_minz, i_minm, i_maxz, i_maxm,
      i_total_features, i_total_points, CURRENT);
  RETURN 0;
END FUNCTION;
