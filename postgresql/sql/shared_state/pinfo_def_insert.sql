-- Body of VYR_pinfo_def_insert(...): registers the calling backend under i_vyr_id. An
-- existing row is replaced only for its owner or the admin, so nobody can take over a
-- live connection's id (and with it its locks); a new row only under an id the caller's
-- connection drew (the draw is used up): -25 otherwise.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  IF NOT has_schema_privilege(session_user, 'vyr', 'USAGE') THEN
    RAISE EXCEPTION 'No permission to schema.';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM vyr.vyr_process_information WHERE vyr_id = i_vyr_id)
     AND NOT vyr.vyr_id_draw_take(12, i_vyr_id) THEN
    RETURN -25;
  END IF;
  DELETE FROM vyr.vyr_process_information WHERE vyr_id = i_vyr_id;
  INSERT INTO vyr.vyr_process_information
    (vyr_id, spid, server_id, start_time, rcount, wcount, opcount, numlocks, fb_partial, fb_count,
     fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed)
  VALUES (i_vyr_id, pg_catalog.pg_backend_pid(), i_server_id, CURRENT_TIMESTAMP AT TIME ZONE 'UTC', 0, 0, 0, 0, 0, 0,
          0, 0, session_user, i_direct_connect, i_sysname, i_nodename, i_xdr_needed);
  RETURN 0;
END;
