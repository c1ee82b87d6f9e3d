-- Body of VYR_state_new_edit(stateIdVal, schemaVal, pStateIdVal, pLineageNameVal,
-- vyrIdVal): closes the parent if it is open and opens a new state under it, locked
-- exclusively for the editing connection (the state is new: nobody else can hold a
-- lock on it). Returns the new id. The caller must act in its own name and for a
-- connection it may act for.
DECLARE
  l_now timestamp;
  l_id bigint;
BEGIN
  IF (lower(schemaVal) <> lower(session_user::text) AND session_user::text <> {{ADMIN}})
     OR NOT vyr.VYR_pinfo_user_can_modify(vyrIdVal) THEN
    RAISE EXCEPTION 'No permission to create a state for another user.' USING ERRCODE = '42501';
  END IF;
  -- The parent is closed here: only its owner (or the admin) may close an open one.
  IF session_user::text <> {{ADMIN}} AND EXISTS (SELECT 1 FROM vyr.vyr_states WHERE state_id = pStateIdVal
       AND closing_time IS NULL AND owner <> lower(session_user::text)) THEN
    RAISE EXCEPTION 'No permission to close state %.', pStateIdVal USING ERRCODE = '42501';
  END IF;
  l_now := LOCALTIMESTAMP;
  UPDATE vyr.vyr_states SET closing_time = l_now WHERE state_id = pStateIdVal AND closing_time IS NULL;
  l_id := vyr.vyr_state_add(schemaVal, pStateIdVal, pLineageNameVal, l_now, NULL);
  INSERT INTO vyr.vyr_state_locks (vyr_id, state_id, autolock, lock_type) VALUES (vyrIdVal, l_id, 'N', 'E');
  RETURN l_id;
END;
