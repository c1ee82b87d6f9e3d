-- 1 when a live connection holds a lock of the same object, type and application that
-- the request conflicts with (another connection or the same automatic flag, one of the
-- two exclusive), else 0; the ended connections met on the way are removed.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, objectIdVal INTEGER, objectTypeVal INTEGER, applicationIdVal INTEGER,
    autoLockVal VARCHAR(1), lockTypeVal VARCHAR(1))
  RETURNING INTEGER;
  DEFINE holder INTEGER;
  DEFINE alive INTEGER;
  FOREACH SELECT vyr_id INTO holder FROM {object_locks}
      WHERE object_id = objectIdVal AND object_type = objectTypeVal AND application_id = applicationIdVal
        AND (vyr_id <> vyrIdVal OR autolock = autoLockVal)
        AND (lock_type = 'E' OR lockTypeVal = 'E')
    SELECT COUNT(*) INTO alive FROM sysmaster:informix.syssessions
      WHERE sid = (SELECT spid FROM {process_information} WHERE vyr_id = holder);
    IF alive > 0 THEN
      RETURN 1;
    END IF;
    CALL {delete_pinfo} (holder);
  END FOREACH;
  RETURN 0;
END FUNCTION;
