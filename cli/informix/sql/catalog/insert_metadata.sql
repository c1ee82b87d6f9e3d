-- A metadata record, written for the caller's own objects (or by the admin).
CREATE PROCEDURE {routine} (record_idVal INTEGER, object_nameVal VARCHAR(160), object_databaseVal VARCHAR(32),
    object_ownerVal VARCHAR(32), object_typeVal INTEGER, class_nameVal VARCHAR(32), propertyVal VARCHAR(32),
    prop_valueVal VARCHAR(255), descriptionVal VARCHAR(64))
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-275) SET sql_code
    RETURN -20025;
  END EXCEPTION;
  IF USER <> 'vyr' AND object_ownerVal <> USER THEN
    RETURN -20025;
  END IF;
  INSERT INTO {metadata} (record_id, object_name, object_database, object_owner, object_type, class_name,
      property, prop_value, description, creation_date)
    VALUES (record_idVal, object_nameVal, object_databaseVal, object_ownerVal, object_typeVal, class_nameVal,
      propertyVal, prop_valueVal, descriptionVal, CURRENT);
  RETURN 0;
END PROCEDURE;
