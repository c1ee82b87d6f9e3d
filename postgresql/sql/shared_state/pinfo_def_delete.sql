-- Body of VYR_pinfo_def_delete(i_vyr_id): ends a connection's shared state (its locks,
-- its log-file pool table, its row). -25 when the caller may not touch the row.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  DELETE FROM vyr.vyr_layer_locks WHERE vyr_id = i_vyr_id;
  DELETE FROM vyr.vyr_state_locks WHERE vyr_id = i_vyr_id;
  DELETE FROM vyr.vyr_table_locks WHERE vyr_id = i_vyr_id;
  DELETE FROM vyr.vyr_object_locks WHERE vyr_id = i_vyr_id;
  UPDATE vyr.vyr_logfile_pool SET vyr_id = NULL WHERE vyr_id = i_vyr_id;
  DELETE FROM vyr.vyr_process_information WHERE vyr_id = i_vyr_id;
  RETURN 0;
END;
