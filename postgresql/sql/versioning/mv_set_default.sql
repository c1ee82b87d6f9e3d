DECLARE
  l_rc INTEGER;
BEGIN
  l_rc := vyr.VYR_set_edit_session_info(true, '{{ADMIN}}', 'DEFAULT', 1, NULL, NULL);
  IF l_rc <> 0 THEN
    RAISE NOTICE 'Unable to save edit session information.';
    RETURN l_rc;
  END IF;
  l_rc := vyr.VYR_set_current_version('{{ADMIN}}.DEFAULT');
  IF l_rc <> 0 THEN
    RETURN l_rc;
  END IF;
  -- Follow DEFAULT as it moves rather than the state it had just now.
  UPDATE vyr_current_version_is_default SET status = false;
  RETURN 0;
END;
