-- Body of vyr_table_lock_scan(i_vyr_id, i_registration_id, i_lock_type, i_skip_own): 1
-- when a live connection holds a conflicting lock on the table (one of the two
-- exclusive, any holder), else 0; i_skip_own leaves out the caller's own lock.
BEGIN
  RETURN vyr.vyr_lock_holders_conflict(ARRAY(SELECT DISTINCT vyr_id FROM vyr.vyr_table_locks
            WHERE registration_id = i_registration_id AND vyr_id > 0
              AND NOT (i_skip_own AND vyr_id = i_vyr_id)
              AND (lock_type = 'E' OR i_lock_type = 'E')));
END;
