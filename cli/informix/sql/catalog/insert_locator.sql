-- A locator of the caller's own (or any for the admin); a duplicate key answers -20276.
CREATE PROCEDURE {routine} (locator_idVal INTEGER, nameVal VARCHAR(32), categoryVal VARCHAR(32), typeVal INTEGER,
    descriptionVal VARCHAR(64), ownerVal VARCHAR(32))
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-275, -268) SET sql_code
    IF sql_code = -268 THEN RETURN -20276; END IF;
    RETURN -20025;
  END EXCEPTION;
  IF USER <> 'vyr' AND ownerVal <> USER THEN
    RETURN -20025;
  END IF;
  INSERT INTO {locators} (locator_id, name, owner, category, type, description)
    VALUES (locator_idVal, nameVal, ownerVal, categoryVal, typeVal, descriptionVal);
  RETURN 0;
END PROCEDURE;
