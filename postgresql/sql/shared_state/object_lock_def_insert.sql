-- Body of VYR_object_lock_def_insert(...): replaces the caller's lock of the same kind
-- on the object. 0, -49 on a conflict (the previous lock stays), -25 for another
-- user's connection.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  LOCK TABLE vyr.vyr_object_locks IN SHARE ROW EXCLUSIVE MODE;
  IF vyr.vyr_object_lock_scan(i_vyr_id, i_object_id, i_object_type, i_application_id, i_autolock, i_lock_type,
                              true) <> 0 THEN
    RETURN -49;
  END IF;
  DELETE FROM vyr.vyr_object_locks
   WHERE vyr_id = i_vyr_id AND object_id = i_object_id AND object_type = i_object_type
     AND application_id = i_application_id AND autolock = i_autolock;
  INSERT INTO vyr.vyr_object_locks (vyr_id, object_id, object_type, application_id, autolock, lock_type)
  VALUES (i_vyr_id, i_object_id, i_object_type, i_application_id, i_autolock, i_lock_type);
  RETURN 0;
END;
