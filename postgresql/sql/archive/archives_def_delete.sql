-- Body of VYR_archives_def_delete(archivingRegIdVal): for the registered table's owner or
-- the admin (-25 otherwise).
BEGIN
  IF session_user::text <> {{ADMIN}} AND NOT EXISTS (SELECT 1 FROM vyr.vyr_table_registry
       WHERE registration_id = archivingRegIdVal AND lower(owner) = lower(session_user::text)) THEN
    RETURN -25;
  END IF;
  DELETE FROM vyr.vyr_archives WHERE archiving_regid = archivingRegIdVal;
  RETURN 0;
END;
