-- Body of vyr_state_lock_scan(request, i_skip_own): 1 when a live connection holds a
-- lock that conflicts with the request, else 0. On one state two locks conflict when
-- one is exclusive (a connection with itself only within one autolock kind); an 'X'
-- lock, held or asked for, conflicts on every state. Marks ('M') never conflict.
-- i_skip_own leaves out the caller's locks on the state that the request replaces.
--
BEGIN
  RETURN vyr.vyr_lock_holders_conflict(ARRAY(SELECT DISTINCT vyr_id FROM vyr.vyr_state_locks
            WHERE lock_type <> 'M' AND vyr_id > 0
              AND NOT (i_skip_own AND vyr_id = i_vyr_id AND state_id = i_state_id AND autolock = i_autolock)
              AND ((state_id = i_state_id AND (vyr_id <> i_vyr_id OR autolock = i_autolock)
                    AND (lock_type = 'E' OR i_lock_type = 'E'))
                   OR lock_type = 'X' OR i_lock_type = 'X')));
END;
