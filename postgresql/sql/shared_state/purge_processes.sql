-- Body of VYR_purge_processes(): removes the shared state of every connection whose
-- backend has gone, whoever owned it, gives back the ids such connections drew and did
-- not use, and frees locks and pool tables left under ids that no connection holds (no
-- process row and no live draw). Only what no live connection holds is touched, so any
-- caller may run it.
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
  PERFORM pg_catalog.pg_stat_clear_snapshot();
  UPDATE vyr.vyr_id_draws d SET owner = NULL, spid = NULL, start_time = NULL
   WHERE d.spid IS NOT NULL AND NOT EXISTS (
     SELECT 1 FROM pg_catalog.pg_stat_get_backend_idset() AS s(backendid)
      WHERE pg_catalog.pg_stat_get_backend_pid(s.backendid) = d.spid
        AND (pg_catalog.pg_stat_get_backend_start(s.backendid) IS NULL OR d.start_time IS NULL
             OR pg_catalog.pg_stat_get_backend_start(s.backendid) AT TIME ZONE 'UTC' <= d.start_time));
  DELETE FROM vyr.vyr_layer_locks l WHERE NOT vyr.vyr_connection_id_held(l.vyr_id);
  DELETE FROM vyr.vyr_state_locks l WHERE NOT vyr.vyr_connection_id_held(l.vyr_id);
  DELETE FROM vyr.vyr_table_locks l WHERE NOT vyr.vyr_connection_id_held(l.vyr_id);
  DELETE FROM vyr.vyr_object_locks l WHERE NOT vyr.vyr_connection_id_held(l.vyr_id);
  UPDATE vyr.vyr_logfile_pool p SET vyr_id = NULL
   WHERE p.vyr_id IS NOT NULL AND NOT vyr.vyr_connection_id_held(p.vyr_id);
  RETURN 0;
END;
