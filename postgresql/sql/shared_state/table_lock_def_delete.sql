-- Body of VYR_table_lock_def_delete(i_vyr_id, i_registration_id): 0, -48, or -25.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  DELETE FROM vyr.vyr_table_locks WHERE vyr_id = i_vyr_id AND registration_id = i_registration_id;
  IF NOT FOUND THEN
    RETURN -48;
  END IF;
  RETURN 0;
END;
