-- Body of VYR_state_lock_def_delete(i_vyr_id, i_state_id, i_autolock, i_marked): the
-- connection's locks on the state, marks only when i_marked is not 0. 0, -48 when
-- none went, -25 for another user's connection.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  DELETE FROM vyr.vyr_state_locks
   WHERE vyr_id = i_vyr_id AND state_id = i_state_id AND autolock = i_autolock
     AND (i_marked <> 0 OR lock_type <> 'M');
  IF NOT FOUND THEN
    RETURN -48;
  END IF;
  RETURN 0;
END;
