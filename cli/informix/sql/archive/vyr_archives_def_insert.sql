-- An archive definition, written by the archiving registration's owner or the admin
-- only.
CREATE PROCEDURE {routine} (archivingRegIdVal INTEGER, historyRegIdVal INTEGER, fromDateVal VARCHAR(32),
    toDateVal VARCHAR(32), archiveDateVal DATETIME YEAR TO SECOND, archiveFlagsVal BIGINT)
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
  INSERT INTO {vyr_archives} (archiving_regid, history_regid, from_date, to_date, archive_date, archive_flags)
    VALUES (archivingRegIdVal, historyRegIdVal, fromDateVal, toDateVal, archiveDateVal, archiveFlagsVal);
  RETURN 0;
END PROCEDURE;
