-- Body of VYR_state_check_lock_conflicts(i_vyr_id, i_state_id, i_autolock, i_lock_type).
BEGIN
  RETURN vyr.vyr_state_lock_scan(i_vyr_id, i_state_id, i_autolock, i_lock_type, false);
END;
