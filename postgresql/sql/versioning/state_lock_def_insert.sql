-- Body of VYR_state_lock_def_insert(i_vyr_id, i_state_id, i_autolock, i_lock_type): 0,
-- -49 on a conflict (a replaced lock of the caller stays), -25 for another user's
-- connection. The table lock is self-exclusive, so check and insert are one step and
-- shared requests cannot deadlock.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  LOCK TABLE vyr.vyr_state_locks IN SHARE ROW EXCLUSIVE MODE;
  IF vyr.vyr_state_lock_scan(i_vyr_id, i_state_id, i_autolock, i_lock_type, i_autolock <> 'Y') <> 0 THEN
    RETURN -49;
  END IF;
  IF i_autolock <> 'Y' THEN
    DELETE FROM vyr.vyr_state_locks WHERE vyr_id = i_vyr_id AND state_id = i_state_id AND autolock = i_autolock;
  END IF;
  INSERT INTO vyr.vyr_state_locks (vyr_id, state_id, autolock, lock_type)
  VALUES (i_vyr_id, i_state_id, i_autolock, i_lock_type);
  RETURN 0;
END;
