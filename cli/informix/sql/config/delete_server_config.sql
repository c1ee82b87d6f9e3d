-- The row of one server setting removed.
CREATE PROCEDURE {routine} (prop_nameVAR VARCHAR(32))
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-266, -274) SET sql_code
    IF sql_code = -266 THEN RAISE EXCEPTION -266; END IF;
    RETURN -20025;
  END EXCEPTION;
  DELETE FROM {server_config} WHERE prop_name = prop_nameVAR;
  RETURN 0;
END PROCEDURE;
