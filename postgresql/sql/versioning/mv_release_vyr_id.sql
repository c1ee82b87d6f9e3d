DECLARE
  l_rc INTEGER;
BEGIN
  l_rc := vyr.VYR_pinfo_def_delete(i_vyr_id);
  IF l_rc = 0 AND pg_catalog.current_setting('vyr.session_vyr_id', true) = i_vyr_id::text THEN
    PERFORM pg_catalog.set_config('vyr.session_vyr_id', '', false);
  END IF;
  RETURN l_rc;
END;
