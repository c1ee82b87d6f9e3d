DECLARE
  l_protected BOOLEAN;
  l_current   BIGINT;
  l_owner     VARCHAR(32);
  l_close     TIMESTAMP;
  l_answer    BOOLEAN := true;
BEGIN
  SELECT status INTO l_protected FROM vyr_current_state_Protected LIMIT 1;
  IF l_protected THEN
    RAISE NOTICE 'Current version is protected, and you are not the owner. (VYR error %).', -25;
    RETURN false;
  END IF;
  l_current := vyr.vyr_get_current_state();
  SELECT s.owner, s.closing_time INTO l_owner, l_close FROM vyr.vyr_states s
   WHERE s.state_id = (SELECT v.state_id FROM vyr.vyr_versions v WHERE v.state_id = l_current LIMIT 1);
  IF NOT FOUND THEN
    RAISE NOTICE 'State % not found (VYR error %).', l_current, -172;
    RETURN false;
  END IF;
  IF session_user <> '{{ADMIN}}' AND session_user <> l_owner THEN
    RAISE NOTICE 'Not owner of state %. (VYR error %).', l_current, -25;
    l_answer := false;
  END IF;
  IF l_close IS NOT NULL THEN
    RAISE NOTICE 'State % is closed. (VYR error %).', l_current, -25;
    l_answer := false;
  END IF;
  RETURN l_answer;
END;
