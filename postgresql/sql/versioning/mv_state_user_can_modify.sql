DECLARE
  l_owner VARCHAR(32);
BEGIN
  SELECT owner INTO l_owner FROM vyr.vyr_states WHERE state_id = a_state_id;
  IF NOT FOUND THEN
    RAISE NOTICE 'State % not found.', a_state_id;
    RETURN -172;
  END IF;
  IF session_user <> '{{ADMIN}}' AND session_user <> l_owner THEN
    RAISE NOTICE 'Not owner of state %.', a_state_id;
    RETURN -25;
  END IF;
  RETURN 0;
END;
