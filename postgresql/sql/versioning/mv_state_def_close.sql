DECLARE
  l_rc    INTEGER;
  l_close TIMESTAMP;
BEGIN
  l_rc := vyr.vyr_state_user_can_modify(close_state_id);
  IF l_rc <> 0 THEN
    RETURN l_rc;
  END IF;
  SELECT closing_time INTO l_close FROM vyr.vyr_states WHERE state_id = close_state_id;
  IF NOT FOUND THEN
    RAISE NOTICE 'State % not found.', close_state_id;
    RETURN -172;
  END IF;
  IF l_close IS NOT NULL THEN
    RETURN 0;
  END IF;
  UPDATE vyr.vyr_states
     SET closing_time = to_timestamp(to_char(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS'), 'YYYY-MM-DD HH24:MI:SS')
   WHERE state_id = close_state_id;
  RETURN 0;
END;
