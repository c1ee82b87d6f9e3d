-- The archive definitions of an archiving registration, removed by its owner or the
-- admin only.
CREATE PROCEDURE {routine} (archivingRegIdVal INTEGER)
  RETURNING INTEGER;
  DEFINE sql_code INTEGER;
  ON EXCEPTION IN (-266, -273, -268) SET sql_code
    IF sql_code = -266 THEN RETURN -20220; END IF;
    IF sql_code = -273 THEN RETURN -20025; END IF;
    RETURN -20276;
  END EXCEPTION;
  IF USER <> 'vyr' AND NOT EXISTS (SELECT 1 FROM {table_registry}
      WHERE registration_id = archivingRegIdVal AND owner = USER) THEN
    RETURN -20025;
  END IF;
  DELETE FROM {vyr_archives} WHERE archiving_regid = archivingRegIdVal;
  RETURN 0;
END PROCEDURE;
