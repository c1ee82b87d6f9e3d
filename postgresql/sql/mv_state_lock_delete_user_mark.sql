BEGIN
  DELETE FROM vyr.vyr_state_locks WHERE vyr_id = a_vyr_id AND lock_type = a_lock_type;
END;
