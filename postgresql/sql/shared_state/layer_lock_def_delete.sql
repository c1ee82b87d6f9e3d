-- Body of VYR_layer_lock_def_delete(i_vyr_id, i_layer_id, i_autolock): 0, -48 when no
-- such lock is held, -25 for another user's connection.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  DELETE FROM vyr.vyr_layer_locks WHERE vyr_id = i_vyr_id AND layer_id = i_layer_id AND autolock = i_autolock;
  IF NOT FOUND THEN
    RETURN -48;
  END IF;
  RETURN 0;
END;
