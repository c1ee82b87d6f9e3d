-- A layer's spatial reference, changed by its owner or the admin.
CREATE PROCEDURE {routine} (wanted_layer_id INTEGER, new_srid INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-273) SET sql_code
    RETURN -20025;
  END EXCEPTION;
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {layers} WHERE layer_id = wanted_layer_id AND owner <> USER) THEN
    RETURN -20025;
  END IF;
  UPDATE {layers} SET srid = new_srid WHERE layer_id = wanted_layer_id;
  RETURN 0;
END PROCEDURE;
