-- Whether the caller may write rows of a versioned table in the state: the admin, the
-- state's owner, or anyone in the state of a public version that the admin or the
-- state's owner keeps there (DEFAULT edited directly). The delta tables' row policies
-- ask it, so a grant on a table does not open the states of other users' private or
-- protected versions, nor does a public version another user made on such a state.
BEGIN
  RETURN session_user::text = '{{ADMIN}}'
      OR EXISTS (SELECT 1 FROM vyr.vyr_states WHERE state_id = a_state_id AND owner = lower(session_user::text))
      OR EXISTS (SELECT 1 FROM vyr.vyr_versions v JOIN vyr.vyr_states s ON s.state_id = v.state_id
                  WHERE v.state_id = a_state_id AND v.status = 1 AND (v.owner = '{{ADMIN}}' OR v.owner = s.owner));
END;
