-- Body of VYR_table_lock_def_insert(...): replaces the caller's lock on the table. 0,
-- -49 on a conflict (the previous lock stays), -25 for another user's connection.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  LOCK TABLE vyr.vyr_table_locks IN SHARE ROW EXCLUSIVE MODE;
  IF vyr.vyr_table_lock_scan(i_vyr_id, i_registration_id, i_lock_type, true) <> 0 THEN
    RETURN -49;
  END IF;
  DELETE FROM vyr.vyr_table_locks WHERE vyr_id = i_vyr_id AND registration_id = i_registration_id;
  INSERT INTO vyr.vyr_table_locks (vyr_id, registration_id, lock_type) VALUES (i_vyr_id, i_registration_id, i_lock_type);
  RETURN 0;
END;
