-- A spatial reference removed (the admin's).
CREATE PROCEDURE {routine} (old_sref_id INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-274) SET sql_code
    RETURN -20025;
  END EXCEPTION;
  DELETE FROM {spatial_references} WHERE srid = old_sref_id;
  RETURN 0;
END PROCEDURE;
