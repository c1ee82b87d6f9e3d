-- An object lock of the calling session's own connection: 0, or -49 when a live
-- connection holds a conflicting lock. The connection's own lock of the object with the
-- same automatic flag is replaced only once the new one is granted, so a refusal keeps
-- it; the lock table is held for the check and the write.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, objectIdVal INTEGER, objectTypeVal INTEGER, applicationIdVal INTEGER,
    autoLockVal VARCHAR(1), lockTypeVal VARCHAR(1))
  RETURNING INTEGER;
  DEFINE own INTEGER;
  DEFINE holder INTEGER;
  DEFINE alive INTEGER;
  DEFINE conflict INTEGER;
  SELECT COUNT(*) INTO own FROM {process_information} WHERE vyr_id = vyrIdVal AND spid = DBINFO('sessionid');
  IF own = 0 THEN
    RETURN -20025;
  END IF;
  LOCK TABLE {object_locks} IN EXCLUSIVE MODE;
  LET conflict = 0;
  FOREACH SELECT vyr_id INTO holder FROM {object_locks}
      WHERE object_id = objectIdVal AND object_type = objectTypeVal AND application_id = applicationIdVal
        AND vyr_id <> vyrIdVal
        AND (lock_type = 'E' OR lockTypeVal = 'E')
    SELECT COUNT(*) INTO alive FROM sysmaster:informix.syssessions
      WHERE sid = (SELECT spid FROM {process_information} WHERE vyr_id = holder);
    IF alive > 0 THEN
      LET conflict = 1;
    ELSE
      CALL {delete_pinfo} (holder);
    END IF;
  END FOREACH;
  IF conflict = 1 THEN
    RETURN -49;
  END IF;
  DELETE FROM {object_locks}
    WHERE vyr_id = vyrIdVal AND object_id = objectIdVal AND object_type = objectTypeVal
      AND application_id = applicationIdVal AND autolock = autoLockVal;
  INSERT INTO {object_locks} (vyr_id, object_id, object_type, application_id, autolock, lock_type)
    VALUES (vyrIdVal, objectIdVal, objectTypeVal, applicationIdVal, autoLockVal, lockTypeVal);
  RETURN 0;
END FUNCTION;
