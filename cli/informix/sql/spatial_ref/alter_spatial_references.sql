-- Every other column of a spatial reference rewritten (the admin's).
CREATE PROCEDURE {routine} (new_srid INTEGER, new_falsex FLOAT, new_falsey FLOAT, new_xyunits FLOAT, new_falsez FLOAT,
    new_zunits FLOAT, new_falsem FLOAT, new_munits FLOAT, new_xycluster_tol FLOAT, new_zcluster_tol FLOAT,
    new_mcluster_tol FLOAT, new_srtext CHAR(2048), new_description VARCHAR(64), new_auth_name VARCHAR(255),
    new_auth_srid INTEGER, new_object_flags INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-273) SET sql_code
    RETURN -20025;
  END EXCEPTION;
  UPDATE {spatial_references} SET falsex = new_falsex, falsey = new_falsey, xyunits = new_xyunits,
      falsez = new_falsez, zunits = new_zunits, falsem = new_falsem, munits = new_munits,
      xycluster_tol = new_xycluster_tol, zcluster_tol = new_zcluster_tol, mcluster_tol = new_mcluster_tol,
      srtext = new_srtext, description = new_description, auth_name = new_auth_name, auth_srid = new_auth_srid,
      object_flags = new_object_flags
    WHERE srid = new_srid;
  RETURN 0;
END PROCEDURE;
