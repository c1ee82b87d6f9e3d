-- The statistics row of a layer and version rewritten by the layer's owner or the admin;
-- a layer and version without a row change nothing and answer 0.
CREATE FUNCTION {routine} (i_layer_id INTEGER, i_version_id INTEGER, i_minx FLOAT, i_miny FLOAT, i_maxx FLOAT,
    i_maxy FLOAT, i_minz FLOAT, i_minm FLOAT, i_maxz FLOAT, i_maxm FLOAT, i_total_features BIGINT,
    i_total_points BIGINT)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION SET sql_code
    IF sql_code = -273 THEN RETURN -20025; END IF;
    RETURN sql_code;
  END EXCEPTION;
  IF USER <> 'vyr' AND NOT EXISTS (SELECT 1 FROM {layers} WHERE layer_id = i_layer_id AND owner = USER) THEN
    RETURN -20025;
  END IF;
  UPDATE {vyr_layer_stats}
    SET layer_id = i_layer_id, version_id = i_version_id, minx = i_minx, miny = i_miny, maxx = i_maxx,
      maxy = i_maxy, minz = i_minz, minm = i_minm, maxz = i_maxz, maxm = i_maxm,
      total_features = i_total_features, total_points = i_total_points, last_analyzed = CURRENT
    WHERE layer_id = i_layer_id AND version_id = i_version_id;
  RETURN 0;
END FUNCTION;
