-- Body of vyr_object_lock_scan(request, i_skip_own): 1 when a live connection holds a
-- conflicting lock on the object (one of the two exclusive; a connection conflicts with
-- itself only within one autolock kind), else 0; i_skip_own leaves out the caller's
-- lock that the request replaces.
BEGIN
  RETURN vyr.vyr_lock_holders_conflict(ARRAY(SELECT DISTINCT vyr_id FROM vyr.vyr_object_locks
            WHERE object_id = i_object_id AND object_type = i_object_type AND application_id = i_application_id
              AND vyr_id > 0
              AND (vyr_id <> i_vyr_id OR autolock = i_autolock)
              AND NOT (i_skip_own AND vyr_id = i_vyr_id AND autolock = i_autolock)
              AND (lock_type = 'E' OR i_lock_type = 'E')));
END;
