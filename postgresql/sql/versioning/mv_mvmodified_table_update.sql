-- Records that a table changed in a state, once. The edit functions of multiversioned
-- views call it for the state they wrote: one of the caller's own, or the state of a
-- public version (DEFAULT edited directly, state 0 included). Any other state is the
-- owner's or the admin's to mark (-25).
BEGIN
  IF session_user::text <> '{{ADMIN}}'
     AND NOT EXISTS (SELECT 1 FROM vyr.vyr_states
                      WHERE state_id = state_idVal AND owner = lower(session_user::text))
     AND NOT EXISTS (SELECT 1 FROM vyr.vyr_versions WHERE state_id = state_idVal AND status = 1) THEN
    RETURN -25;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM vyr.vyr_mvtables_modified
                  WHERE registration_id = registration_idVal AND state_id = state_idVal) THEN
    INSERT INTO vyr.vyr_mvtables_modified (registration_id, state_id) VALUES (registration_idVal, state_idVal);
  END IF;
  RETURN 0;
END;
