-- Body of VYR_object_lock_def_delete(...): every lock type of the object and autolock
-- kind. 0, -48 when none is held, -25 for another user's connection.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  DELETE FROM vyr.vyr_object_locks
   WHERE vyr_id = i_vyr_id AND object_id = i_object_id AND object_type = i_object_type
     AND application_id = i_application_id AND autolock = i_autolock;
  IF NOT FOUND THEN
    RETURN -48;
  END IF;
  RETURN 0;
END;
