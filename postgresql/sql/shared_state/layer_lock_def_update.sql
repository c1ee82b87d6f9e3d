-- Body of VYR_layer_lock_def_update(...): new type or area for a held lock. -48 when it
-- is not held, -49 on a conflict (the old lock is kept), -25 for another user's connection.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  LOCK TABLE vyr.vyr_layer_locks IN SHARE ROW EXCLUSIVE MODE;
  IF NOT EXISTS (SELECT 1 FROM vyr.vyr_layer_locks
                  WHERE vyr_id = i_vyr_id AND layer_id = i_layer_id AND autolock = i_autolock) THEN
    RETURN -48;
  END IF;
  IF vyr.vyr_layer_lock_scan(i_vyr_id, i_layer_id, i_autolock, i_lock_type, i_minx, i_miny, i_maxx, i_maxy,
                             true) <> 0 THEN
    RETURN -49;
  END IF;
  DELETE FROM vyr.vyr_layer_locks WHERE vyr_id = i_vyr_id AND layer_id = i_layer_id AND autolock = i_autolock;
  INSERT INTO vyr.vyr_layer_locks (vyr_id, layer_id, autolock, lock_type, minx, miny, maxx, maxy)
  VALUES (i_vyr_id, i_layer_id, i_autolock, i_lock_type, i_minx, i_miny, i_maxx, i_maxy);
  RETURN 0;
END;
