-- One DBTUNE row; every failure is answered with its code.
CREATE PROCEDURE {routine} (keywordVAR VARCHAR(32), parameter_nameVAR VARCHAR(32), config_stringVAR CHAR(2048))
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  DEFINE isam_code INTEGER;
  ON EXCEPTION SET sql_code, isam_code
    IF isam_code = -100 THEN RETURN -100; END IF;
    IF isam_code = -275 THEN RETURN -20025; END IF;
    RETURN sql_code;
  END EXCEPTION;
  INSERT INTO {dbtune} (keyword, parameter_name, config_string)
    VALUES (keywordVAR, parameter_nameVAR, config_stringVAR);
  RETURN 0;
END PROCEDURE;
