-- Body of VYR_state_def_update(stateIdVal, OpenOrCloseVal): closes the state (2) or opens
-- it again, for its owner or the admin; returns the closing time set.
DECLARE
  l_close timestamp;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM vyr.vyr_states WHERE state_id = stateIdVal
                    AND (owner = lower(session_user::text) OR session_user::text = {{ADMIN}})) THEN
    IF EXISTS (SELECT 1 FROM vyr.vyr_states WHERE state_id = stateIdVal) THEN
      RAISE EXCEPTION 'No permission to change the state.' USING ERRCODE = '42501';
    END IF;
  END IF;
  IF OpenOrCloseVal = 2 THEN
    l_close := LOCALTIMESTAMP;
  END IF;
  UPDATE vyr.vyr_states SET closing_time = l_close WHERE state_id = stateIdVal;
  RETURN l_close;
END;
