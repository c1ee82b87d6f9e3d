-- Every DBTUNE row removed before a load.
CREATE PROCEDURE {routine} ()
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-266, -274, -206) SET sql_code
    IF sql_code = -266 THEN RETURN -20220; END IF;
    IF sql_code = -274 THEN RETURN -20025; END IF;
    RETURN -20037;
  END EXCEPTION;
  DELETE FROM {dbtune};
  RETURN 0;
END PROCEDURE;
