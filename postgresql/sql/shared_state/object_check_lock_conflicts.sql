-- Body of VYR_object_check_lock_conflicts(...): 1 on a live conflict, else 0.
BEGIN
  RETURN vyr.vyr_object_lock_scan(i_vyr_id, i_object_id, i_object_type, i_application_id, i_autolock, i_lock_type,
                                  false);
END;
