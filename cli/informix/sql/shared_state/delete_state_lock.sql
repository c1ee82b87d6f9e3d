-- The calling session's lock of a state with the automatic flag given (a mark stays): 0,
-- or -48 when it held none.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, stateIdVal BIGINT, autoLockVal VARCHAR(1))
  RETURNING INTEGER;
  DEFINE own INTEGER;
  SELECT COUNT(*) INTO own FROM {process_information} WHERE vyr_id = vyrIdVal AND spid = DBINFO('sessionid');
  IF own = 0 THEN
    RETURN -20025;
  END IF;
  DELETE FROM {state_locks}
    WHERE vyr_id = vyrIdVal AND state_id = stateIdVal AND autolock = autoLockVal AND lock_type <> 'M';
  IF DBINFO('sqlca.sqlerrd2') > 0 THEN
    RETURN 0;
  END IF;
  RETURN -48;
END FUNCTION;
