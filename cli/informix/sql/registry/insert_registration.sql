-- A registration of the caller's own table (or any for the admin); a duplicate answers
-- -268.
CREATE PROCEDURE {routine} (registration_idVAR INTEGER, database_nameVAR VARCHAR(32), table_nameVAR VARCHAR(128),
    ownerVAR VARCHAR(32), rowid_columnVAR VARCHAR(32), descriptionVAR VARCHAR(65), object_flagsVAR INTEGER,
    registration_dateVAR INTEGER, config_keywordVAR VARCHAR(32), minimum_idVAR BIGINT, imv_view_nameVAR VARCHAR(128))
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  DEFINE isam_code INTEGER;
  ON EXCEPTION SET sql_code, isam_code
    IF isam_code = -268 OR isam_code = -100 THEN RETURN -268; END IF;
    IF isam_code = -275 THEN RETURN -20025; END IF;
    RETURN sql_code;
  END EXCEPTION;
  IF USER <> 'vyr' AND ownerVAR <> USER THEN
    RETURN -20025;
  END IF;
  INSERT INTO {table_registry} (registration_id, database_name, table_name, owner, rowid_column, description,
      object_flags, registration_date, config_keyword, minimum_id, imv_view_name)
    VALUES (registration_idVAR, database_nameVAR, table_nameVAR, ownerVAR, rowid_columnVAR, descriptionVAR,
      object_flagsVAR, registration_dateVAR, config_keywordVAR, minimum_idVAR, imv_view_nameVAR);
  RETURN 0;
END PROCEDURE;
