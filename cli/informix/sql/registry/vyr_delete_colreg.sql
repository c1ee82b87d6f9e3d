-- A column row of the column registry removed, for the caller's own table (or any for
-- the admin).
CREATE PROCEDURE {routine} (database_nameVAR VARCHAR(32), table_nameVAR VARCHAR(128), ownerVAR VARCHAR(32),
    column_nameVAR VARCHAR(32))
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-266, -274) SET sql_code
    IF sql_code = -266 THEN RETURN -20220; END IF;
    RETURN -20025;
  END EXCEPTION;
  IF USER <> 'vyr' AND ownerVAR <> USER THEN
    RETURN -20025;
  END IF;
  DELETE FROM {column_registry} WHERE database_name = database_nameVAR AND table_name = table_nameVAR
    AND owner = ownerVAR AND column_name = column_nameVAR;
  RETURN 0;
END PROCEDURE;
