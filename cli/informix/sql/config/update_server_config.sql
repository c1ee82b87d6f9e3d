-- The row of one server setting rewritten.
CREATE PROCEDURE {routine} (prop_nameVAR VARCHAR(32), char_prop_valueVAR CHAR(512), num_prop_valueVAR INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-266, -273) SET sql_code
    IF sql_code = -266 THEN RETURN -20220; END IF;
    RETURN -20025;
  END EXCEPTION;
  UPDATE {server_config}
    SET prop_name = prop_nameVAR, char_prop_value = char_prop_valueVAR, num_prop_value = num_prop_valueVAR
    WHERE prop_name = prop_nameVAR;
  RETURN 0;
END PROCEDURE;
