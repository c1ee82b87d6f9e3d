-- A registration's row-id column, description, flags, keyword, minimum id and view name,
-- changed by its owner or the admin.
CREATE PROCEDURE {routine} (registration_idVAR INTEGER, rowid_columnVAR VARCHAR(32), descriptionVAR VARCHAR(64),
    object_flagsVAR INTEGER, config_keywordVAR VARCHAR(32), minimum_idVAR BIGINT, imv_view_nameVAR VARCHAR(128))
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-266, -273) SET sql_code
    IF sql_code = -266 THEN RETURN -20220; END IF;
    RETURN -20025;
  END EXCEPTION;
  IF USER <> 'vyr' AND EXISTS (SELECT 1 FROM {table_registry}
      WHERE registration_id = registration_idVAR AND owner <> USER) THEN
    RETURN -20025;
  END IF;
  UPDATE {table_registry} SET rowid_column = rowid_columnVAR, description = descriptionVAR,
      object_flags = object_flagsVAR, config_keyword = config_keywordVAR, minimum_id = minimum_idVAR,
      imv_view_name = imv_view_nameVAR
    WHERE registration_id = registration_idVAR;
  RETURN 0;
END PROCEDURE;
