-- Body of VYR_state_def_insert(stateIdVal, schemaVal, pStateIdVal, pLineageNameVal,
-- vyrIdVal, OpenOrCloseVal): a new state (closed when OpenOrCloseVal is 2), marked for
-- the connection; returns its id. Only the admin creates states in another user's name.
-- A parent of another user must be closed, as for the server's create: a child would
-- freeze that user's open state, which could not be opened again.
DECLARE
  l_now timestamp;
  l_close timestamp;
  l_id bigint;
BEGIN
  IF lower(schemaVal) <> lower(session_user::text) AND session_user::text <> {{ADMIN}} THEN
    RAISE EXCEPTION 'No permission to create a state for another user.' USING ERRCODE = '42501';
  END IF;
  -- A parent the caller may not read is refused as such by vyr_state_add.
  IF session_user::text <> {{ADMIN}}
     AND EXISTS (SELECT 1 FROM vyr.vyr_states WHERE state_id = pStateIdVal AND closing_time IS NULL
                    AND owner <> lower(session_user::text))
     AND vyr.vyr_state_readable(pStateIdVal) THEN
    RAISE EXCEPTION 'State % is open.', pStateIdVal USING ERRCODE = '55000';
  END IF;
  l_now := date_trunc('second', LOCALTIMESTAMP);
  IF OpenOrCloseVal = 2 THEN
    l_close := l_now;
  END IF;
  l_id := vyr.vyr_state_add(schemaVal, pStateIdVal, pLineageNameVal, l_now, l_close);
  PERFORM vyr.VYR_state_lock_def_insert(vyrIdVal, l_id, 'Y', 'M');
  RETURN l_id;
END;
