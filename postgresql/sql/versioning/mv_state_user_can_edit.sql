-- Whether the caller may write rows of a versioned table in the state: the admin, the
-- state's owner, or anyone in the state of a public version (DEFAULT edited directly).
-- The delta tables' row policies ask it, so a grant on a table does not open the states
-- of other users' private or protected versions.
BEGIN
  RETURN session_user::text = '{{ADMIN}}'
      OR EXISTS (SELECT 1 FROM vyr.vyr_states WHERE state_id = a_state_id AND owner = lower(session_user::text))
      OR EXISTS (SELECT 1 FROM vyr.vyr_versions WHERE state_id = a_state_id AND status = 1);
END;
