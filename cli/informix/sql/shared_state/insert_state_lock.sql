-- A state lock of the calling session's own connection: 0, or -49 when a live connection
-- holds a conflicting lock. The same connection's lock of the state with the same
-- automatic flag (a mark aside) is replaced only once the new one is granted, so a
-- refusal keeps it; the lock table is held for the check and the write.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, stateIdVal BIGINT, autoLockVal VARCHAR(1), lockTypeVal VARCHAR(1))
  RETURNING INTEGER;
  DEFINE own INTEGER;
  DEFINE holder INTEGER;
  DEFINE alive INTEGER;
  DEFINE conflict INTEGER;
  SELECT COUNT(*) INTO own FROM {process_information} WHERE vyr_id = vyrIdVal AND spid = DBINFO('sessionid');
  IF own = 0 THEN
    RETURN -20025;
  END IF;
  LOCK TABLE {state_locks} IN EXCLUSIVE MODE;
  LET conflict = 0;
  FOREACH SELECT vyr_id INTO holder FROM {state_locks}
      WHERE lock_type <> 'M'
        AND NOT (vyr_id = vyrIdVal AND state_id = stateIdVal AND autolock = autoLockVal)
        AND ((state_id = stateIdVal AND (vyr_id <> vyrIdVal OR autolock = autoLockVal)
            AND (lock_type = 'E' OR lockTypeVal = 'E'))
          OR lock_type = 'X' OR lockTypeVal = 'X')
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
  DELETE FROM {state_locks}
    WHERE vyr_id = vyrIdVal AND state_id = stateIdVal AND autolock = autoLockVal AND lock_type <> 'M';
  INSERT INTO {state_locks} (vyr_id, state_id, autolock, lock_type)
    VALUES (vyrIdVal, stateIdVal, autoLockVal, lockTypeVal);
  RETURN 0;
END FUNCTION;
