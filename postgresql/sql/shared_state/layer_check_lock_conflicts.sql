-- Body of VYR_layer_check_lock_conflicts(...): 1 on a live conflict, else 0.
BEGIN
  RETURN vyr.vyr_layer_lock_scan(i_vyr_id, i_layer_id, i_autolock, i_lock_type, i_minx, i_miny, i_maxx, i_maxy, false);
END;
