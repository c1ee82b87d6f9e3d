-- Body of vyr_state_readable(i_state_id): the caller may read the state: it is the
-- caller's, the caller is the admin, or it lies on the lineage of a version the caller
-- may read (public, protected or its own) at or below that version's state. False for a
-- state that does not exist. Internal: not executable by PUBLIC.
DECLARE
  l_owner vyr.vyr_states.owner%TYPE;
  l_user  text := lower(session_user::text);
BEGIN
  SELECT owner INTO l_owner FROM vyr.vyr_states WHERE state_id = i_state_id;
  IF NOT FOUND THEN
    RETURN false;
  END IF;
  IF session_user::text = {{ADMIN}} OR l_owner = l_user THEN
    RETURN true;
  END IF;
  RETURN EXISTS (SELECT 1 FROM vyr.vyr_versions v
                   JOIN vyr.vyr_states s ON s.state_id = v.state_id
                   JOIN vyr.vyr_state_lineages l ON l.lineage_name = s.lineage_name AND l.lineage_id = i_state_id
                  WHERE (v.status IN (1, 2) OR v.owner = l_user) AND i_state_id <= v.state_id);
END;
