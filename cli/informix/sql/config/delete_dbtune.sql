-- One parameter of a keyword, or the whole keyword for a NULL parameter name; a keyword
-- without rows answers -21002.
CREATE PROCEDURE {routine} (keywordVAR VARCHAR(32), parameter_nameVAR VARCHAR(32))
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION SET sql_code
    IF sql_code = -274 THEN RETURN -20025; END IF;
    RETURN sql_code;
  END EXCEPTION;
  IF parameter_nameVAR IS NULL THEN
    DELETE FROM {dbtune} WHERE keyword = keywordVAR;
  ELSE
    DELETE FROM {dbtune} WHERE keyword = keywordVAR AND parameter_name = parameter_nameVAR;
  END IF;
  IF DBINFO('sqlca.sqlerrd2') = 0 THEN RETURN -21002; END IF;
  RETURN 0;
END PROCEDURE;
