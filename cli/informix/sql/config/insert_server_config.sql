-- One server setting; every failure is answered with its code.
CREATE PROCEDURE {routine} (prop_nameVAR VARCHAR(32), char_prop_valueVAR CHAR(512), num_prop_valueVAR INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  DEFINE isam_code INTEGER;
  ON EXCEPTION SET sql_code, isam_code
    IF isam_code = -100 THEN RETURN -100; END IF;
    IF isam_code = -275 THEN RETURN -20025; END IF;
    RETURN sql_code;
  END EXCEPTION;
  INSERT INTO {server_config} (prop_name, char_prop_value, num_prop_value)
    VALUES (prop_nameVAR, char_prop_valueVAR, num_prop_valueVAR);
  RETURN 0;
END PROCEDURE;
