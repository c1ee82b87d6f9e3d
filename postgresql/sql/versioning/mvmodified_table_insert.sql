-- Body of VYR_mvmodified_table_insert(registration_idVal, state_idVal): records that a
-- table changed in a state; the state's owner or the admin only (-25 otherwise). A mark
-- that is there already (another session's, made meanwhile included) stays as it is and
-- answers 0, without a failed insert.
BEGIN
  IF session_user::text <> {{ADMIN}} AND NOT EXISTS (SELECT 1 FROM vyr.vyr_states
       WHERE state_id = state_idVal AND owner = lower(session_user::text)) THEN
    RETURN -25;
  END IF;
  INSERT INTO vyr.vyr_mvtables_modified (registration_id, state_id) VALUES (registration_idVal, state_idVal)
  ON CONFLICT (state_id, registration_id) DO NOTHING;
  RETURN 0;
END;
