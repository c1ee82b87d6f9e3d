-- Body of VYR_table_check_lock_conflicts(i_vyr_id, i_registration_id, i_lock_type).
BEGIN
  RETURN vyr.vyr_table_lock_scan(i_vyr_id, i_registration_id, i_lock_type, false);
END;
