-- A table lock of the calling session's own connection: 0, or -49 when a live connection
-- holds a conflicting lock. The connection's own lock of the registration is replaced
-- only once the new one is granted, so a refusal keeps it; the lock table is held for
-- the check and the write.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, registrationIdVal INTEGER, lockTypeVal VARCHAR(1))
  RETURNING INTEGER;
  DEFINE own INTEGER;
  DEFINE holder INTEGER;
  DEFINE alive INTEGER;
  DEFINE conflict INTEGER;
  SELECT COUNT(*) INTO own FROM {process_information} WHERE vyr_id = vyrIdVal AND spid = DBINFO('sessionid');
  IF own = 0 THEN
    RETURN -20025;
  END IF;
  LOCK TABLE {table_locks} IN EXCLUSIVE MODE;
  LET conflict = 0;
  FOREACH SELECT vyr_id INTO holder FROM {table_locks}
      WHERE registration_id = registrationIdVal AND vyr_id <> vyrIdVal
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
  DELETE FROM {table_locks} WHERE vyr_id = vyrIdVal AND registration_id = registrationIdVal;
  INSERT INTO {table_locks} (vyr_id, registration_id, lock_type) VALUES (vyrIdVal, registrationIdVal, lockTypeVal);
  RETURN 0;
END FUNCTION;
