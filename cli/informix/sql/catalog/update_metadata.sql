-- A metadata record's class, property, value, description and date, changed by the
-- record's owner or the admin.
CREATE PROCEDURE {routine} (record_idVal INTEGER, class_nameVal VARCHAR(32), propertyVal VARCHAR(32),
    prop_valueVal VARCHAR(255), descriptionVal VARCHAR(64), creation_dateVAR DATETIME YEAR TO SECOND)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-266, -273) SET sql_code
    IF sql_code = -266 THEN RETURN -20220; END IF;
    RETURN -20025;
  END EXCEPTION;
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {metadata} WHERE record_id = record_idVal AND object_owner <> USER) THEN
    RETURN -20025;
  END IF;
  UPDATE {metadata} SET class_name = class_nameVal, property = propertyVal, prop_value = prop_valueVal,
      description = descriptionVal, creation_date = creation_dateVAR
    WHERE record_id = record_idVal;
  RETURN 0;
END PROCEDURE;
