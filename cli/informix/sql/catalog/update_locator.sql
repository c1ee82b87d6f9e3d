-- A locator's name, category, type and description, changed by its owner or the admin.
CREATE PROCEDURE {routine} (locator_idVal INTEGER, nameVal VARCHAR(32), categoryVal VARCHAR(32), typeVal INTEGER,
    descriptionVal VARCHAR(32))
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-266, -273, -268) SET sql_code
    IF sql_code = -266 THEN RETURN -20220; END IF;
    IF sql_code = -268 THEN RETURN -20276; END IF;
    RETURN -20025;
  END EXCEPTION;
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {locators} WHERE locator_id = locator_idVal AND owner <> USER) THEN
    RETURN -20025;
  END IF;
  UPDATE {locators} SET name = nameVal, category = categoryVal, type = typeVal, description = descriptionVal
    WHERE locator_id = locator_idVal;
  RETURN 0;
END PROCEDURE;
