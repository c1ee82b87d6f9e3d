-- A spatial reference for a new layer (description and authority left empty).
CREATE PROCEDURE {routine} (sridVAR INTEGER, falsexVAR FLOAT, falseyVAR FLOAT, xyunitsVAR FLOAT, falsezVAR FLOAT,
    zunitsVAR FLOAT, falsemVAR FLOAT, munitsVAR FLOAT, xycluster_tolVAR FLOAT, zcluster_tolVAR FLOAT,
    mcluster_tolVAR FLOAT, srtextVAR CHAR(2048), object_flagsVAR INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-275) SET sql_code
    RETURN -20025;
  END EXCEPTION;
  INSERT INTO {spatial_references} (srid, falsex, falsey, xyunits, falsez, zunits, falsem, munits, xycluster_tol,
      zcluster_tol, mcluster_tol, srtext, object_flags)
    VALUES (sridVAR, falsexVAR, falseyVAR, xyunitsVAR, falsezVAR, zunitsVAR, falsemVAR, munitsVAR, xycluster_tolVAR,
      zcluster_tolVAR, mcluster_tolVAR, srtextVAR, object_flagsVAR);
  RETURN 0;
END PROCEDURE;
