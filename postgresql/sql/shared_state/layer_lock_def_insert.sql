-- Body of VYR_layer_lock_def_insert(...): 0, -49 on a conflict (the caller's previous
-- lock then stays as it was), -25 for another user's connection. The table lock is
-- self-exclusive, so check and insert are one step and shared requests cannot deadlock.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  LOCK TABLE vyr.vyr_layer_locks IN SHARE ROW EXCLUSIVE MODE;
  IF vyr.vyr_layer_lock_scan(i_vyr_id, i_layer_id, i_autolock, i_lock_type, i_minx, i_miny, i_maxx, i_maxy,
                             i_autolock <> 'Y') <> 0 THEN
    RETURN -49;
  END IF;
  IF i_autolock <> 'Y' THEN
    DELETE FROM vyr.vyr_layer_locks WHERE vyr_id = i_vyr_id AND layer_id = i_layer_id AND autolock = i_autolock;
  END IF;
  INSERT INTO vyr.vyr_layer_locks (vyr_id, layer_id, autolock, lock_type, minx, miny, maxx, maxy)
  VALUES (i_vyr_id, i_layer_id, i_autolock, i_lock_type, i_minx, i_miny, i_maxx, i_maxy);
  RETURN 0;
END;
