-- 1 when a live connection holds a state lock the request conflicts with, else 0; the
-- ended connections met on the way are removed. A held mark never conflicts. The same
-- state held by another connection or with the same automatic flag, one of the two
-- exclusive; or any lock of any state when one of the two is over all states ('X'),
-- the caller's own included.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, stateIdVal BIGINT, autoLockVal VARCHAR(1), lockTypeVal VARCHAR(1))
  RETURNING INTEGER;
  DEFINE holder INTEGER;
  DEFINE alive INTEGER;
  FOREACH SELECT vyr_id INTO holder FROM {state_locks}
      WHERE lock_type <> 'M'
        AND ((state_id = stateIdVal AND (vyr_id <> vyrIdVal OR autolock = autoLockVal)
            AND (lock_type = 'E' OR lockTypeVal = 'E'))
          OR lock_type = 'X' OR lockTypeVal = 'X')
    SELECT COUNT(*) INTO alive FROM sysmaster:informix.syssessions
      WHERE sid = (SELECT spid FROM {process_information} WHERE vyr_id = holder);
    IF alive > 0 THEN
      RETURN 1;
    END IF;
    CALL {delete_pinfo} (holder);
  END FOREACH;
  RETURN 0;
END FUNCTION;
