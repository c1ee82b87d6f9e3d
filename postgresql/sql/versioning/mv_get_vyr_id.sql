DECLARE
  l_id   INTEGER;
  l_code INTEGER;
  l_base BIGINT;
  l_rc   INTEGER;
BEGIN
  -- The id is remembered in the session itself: a process id alone can be a dead
  -- backend's whose row was not purged yet.
  l_id := NULLIF(pg_catalog.current_setting('vyr.session_vyr_id', true), '')::INTEGER;
  IF l_id IS NOT NULL AND EXISTS (SELECT 1 FROM vyr.vyr_process_information p
                                   WHERE p.vyr_id = l_id AND p.spid = pg_catalog.pg_backend_pid()) THEN
    RETURN l_id;
  END IF;
  SELECT o_sql_code, o_base_id INTO l_code, l_base FROM vyr.VYR_get_primary_oid(12, 1);
  IF l_code <> 0 THEN
    RETURN l_code;
  END IF;
  -- Connection ids cycle through 1 .. 2^31-1 rather than leave the 32-bit range.
  l_id := ((l_base - 1) % 2147483647 + 1)::INTEGER;
  l_rc := vyr.VYR_pinfo_def_insert(l_id, 0, 'Y', 'SQL API', '(Unknown)', 'N');
  IF l_rc <> 0 THEN
    RETURN l_rc;
  END IF;
  PERFORM pg_catalog.set_config('vyr.session_vyr_id', l_id::text, false);
  RETURN l_id;
END;
