-- The modified-table rows of a registration removed, by its owner or the admin.
CREATE PROCEDURE {routine} (reg_id INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-266, -274) SET sql_code
    IF sql_code = -266 THEN RETURN -20220; END IF;
    RETURN -20025;
  END EXCEPTION;
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {table_registry} WHERE registration_id = reg_id AND owner <> USER) THEN
    RETURN -20025;
  END IF;
  DELETE FROM {mvtables_modified} WHERE registration_id = reg_id;
  RETURN 0;
END PROCEDURE;
