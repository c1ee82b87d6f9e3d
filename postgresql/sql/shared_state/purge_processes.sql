-- Body of VYR_purge_processes(): removes the shared state of every connection whose
-- backend has gone, whoever owned it. Only dead connections are touched, so any caller
-- may run it.
DECLARE
  r record;
BEGIN
  FOR r IN SELECT vyr_id FROM vyr.vyr_process_information LOOP
    IF NOT vyr.VYR_pinfo_is_alive(r.vyr_id) THEN
      DELETE FROM vyr.vyr_layer_locks WHERE vyr_id = r.vyr_id;
      DELETE FROM vyr.vyr_state_locks WHERE vyr_id = r.vyr_id;
      DELETE FROM vyr.vyr_table_locks WHERE vyr_id = r.vyr_id;
      DELETE FROM vyr.vyr_object_locks WHERE vyr_id = r.vyr_id;
      UPDATE vyr.vyr_logfile_pool SET vyr_id = NULL WHERE vyr_id = r.vyr_id;
      DELETE FROM vyr.vyr_process_information WHERE vyr_id = r.vyr_id;
    END IF;
  END LOOP;
  RETURN 0;
END;
