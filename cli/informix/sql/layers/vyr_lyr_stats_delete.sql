-- The statistics row of a layer and version, removed by the layer's owner or the admin.
CREATE FUNCTION {routine} (i_layer_id INTEGER, i_version_id INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION SET sql_code
    IF sql_code = -274 THEN RETURN -20025; END IF;
    RETURN sql_code;
  END EXCEPTION;
  IF USER <> 'vyr' AND NOT EXISTS (SELECT 1 FROM {layers} WHERE layer_id = i_layer_id AND owner = USER) THEN
    RETURN -20025;
  END IF;
  DELETE FROM {vyr_layer_stats} WHERE layer_id = i_layer_id AND version_id = i_version_id;
  RETURN 0;
END FUNCTION;
