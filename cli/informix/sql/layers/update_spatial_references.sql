-- The text and tolerances of a layer's spatial reference, changed by the layer's owner or
-- the admin.
CREATE PROCEDURE {routine} (wanted_layer_id INTEGER, new_srtext CHAR(2048), new_xycluster_tol FLOAT,
    new_zcluster_tol FLOAT, new_mcluster_tol FLOAT)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-273) SET sql_code
    RETURN -20025;
  END EXCEPTION;
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {layers} WHERE layer_id = wanted_layer_id AND owner <> USER) THEN
    RETURN -20025;
  END IF;
  UPDATE {spatial_references} SET srtext = new_srtext, xycluster_tol = new_xycluster_tol,
      zcluster_tol = new_zcluster_tol, mcluster_tol = new_mcluster_tol
    WHERE srid = (SELECT srid FROM {layers} WHERE layer_id = wanted_layer_id);
  RETURN 0;
END PROCEDURE;
