DECLARE
  l_rc INTEGER;
BEGIN
  -- Locks are placed and replaced under the caller's own connection only.
  IF NOT vyr.VYR_pinfo_user_can_modify(a_vyr_id) THEN
    RETURN -25;
  END IF;
  IF a_lock_type <> 'M' THEN
    -- Check and insert as one unit: the mode conflicts with itself, so no two requests
    -- pass the check together.
    LOCK TABLE vyr.vyr_state_locks IN SHARE ROW EXCLUSIVE MODE;
    IF a_marked THEN
      DELETE FROM vyr.vyr_state_locks
       WHERE vyr_id = a_vyr_id AND state_id = a_state_id AND autolock = a_autolock;
    ELSE
      DELETE FROM vyr.vyr_state_locks
       WHERE vyr_id = a_vyr_id AND state_id = a_state_id AND autolock = a_autolock AND lock_type <> a_lock_type;
    END IF;
    l_rc := vyr.vyr_state_check_lock_conflicts(a_vyr_id, a_state_id, a_autolock, a_lock_type);
    IF l_rc <> 0 AND l_rc <> 1 THEN
      RAISE NOTICE 'Error checking state % lock conflicts.', a_state_id;
      RETURN l_rc;
    END IF;
    IF l_rc = 1 THEN
      RAISE NOTICE 'Attempt to place % % lock on state % by server %.', a_lock_type, a_autolock, a_state_id, a_vyr_id;
      RETURN -49;
    END IF;
  END IF;
  INSERT INTO vyr.vyr_state_locks (vyr_id, state_id, autolock, lock_type)
  VALUES (a_vyr_id, a_state_id, a_autolock, a_lock_type);
  RETURN 0;
END;
