-- The configuration string of one keyword's parameter.
CREATE PROCEDURE {routine} (keywordVAR VARCHAR(32), parameter_nameVAR VARCHAR(32), config_stringVAR CHAR(2048))
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-266, -273) SET sql_code
    IF sql_code = -266 THEN RETURN -20220; END IF;
    RETURN -20025;
  END EXCEPTION;
  UPDATE {dbtune} SET config_string = config_stringVAR
    WHERE keyword = keywordVAR AND parameter_name = parameter_nameVAR;
  RETURN 0;
END PROCEDURE;
