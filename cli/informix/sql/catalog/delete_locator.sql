-- A locator removed by its owner or the admin.
CREATE PROCEDURE {routine} (id1 INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-266, -274) SET sql_code
    IF sql_code = -266 THEN RETURN -20220; END IF;
    RETURN -20025;
  END EXCEPTION;
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {locators} WHERE locator_id = id1 AND owner <> USER) THEN
    RETURN -20025;
  END IF;
  DELETE FROM {locators} WHERE locator_id = id1;
  RETURN 0;
END PROCEDURE;
