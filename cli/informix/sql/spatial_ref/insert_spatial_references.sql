-- A spatial reference with all its columns.
CREATE PROCEDURE {routine} (new_srid INTEGER, new_falsex FLOAT, new_falsey FLOAT, new_xyunits FLOAT, new_falsez FLOAT,
    new_zunits FLOAT, new_falsem FLOAT, new_munits FLOAT, new_xycluster_tol FLOAT, new_zcluster_tol FLOAT,
    new_mcluster_tol FLOAT, new_srtext CHAR(2048), new_description VARCHAR(64), new_auth_name VARCHAR(255),
    new_auth_srid INTEGER, new_object_flags INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-100) SET sql_code
    RETURN -20025;
  END EXCEPTION;
  INSERT INTO {spatial_references} (srid, falsex, falsey, xyunits, falsez, zunits, falsem, munits, xycluster_tol,
      zcluster_tol, mcluster_tol, srtext, description, auth_name, auth_srid, object_flags)
    VALUES (new_srid, new_falsex, new_falsey, new_xyunits, new_falsez, new_zunits, new_falsem, new_munits,
      new_xycluster_tol, new_zcluster_tol, new_mcluster_tol, new_srtext, new_description, new_auth_name,
      new_auth_srid, new_object_flags);
  RETURN 0;
END PROCEDURE;
