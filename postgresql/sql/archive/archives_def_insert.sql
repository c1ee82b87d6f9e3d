-- Body of VYR_archives_def_insert(...): for the registered table's owner or the admin
-- (-25 otherwise).
BEGIN
  IF session_user::text <> {{ADMIN}} AND NOT EXISTS (SELECT 1 FROM vyr.vyr_table_registry
       WHERE registration_id = archivingRegIdVal AND lower(owner) = lower(session_user::text)) THEN
    RETURN -25;
  END IF;
  INSERT INTO vyr.vyr_archives (archiving_regid, history_regid, from_date, to_date, archive_date, archive_flags)
  VALUES (archivingRegIdVal, historyRegIdVal, fromDateVal, toDateVal, archiveDateVal, archiveFlagsVal);
  RETURN 0;
END;
