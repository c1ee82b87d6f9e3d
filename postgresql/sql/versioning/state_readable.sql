-- Body of vyr_state_readable(i_state_id): the caller may read the state: it is the
-- caller's, the caller is the admin, or it lies on the lineage of a version the caller
-- may read (public, protected or its own) at or below that version's state. A version
-- counts only where its owner reaches its state without it: the owner keeps it on a
-- state of the owner's (or is the admin), or its state lies at or below the state of
-- another version kept so, one the owner may read; a version planted on a state its
-- owner could not read opens nothing. The server's read level keeps the same
-- rule. False for a state that does not exist. Internal: not executable by PUBLIC.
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
                  WHERE (v.status IN (1, 2) OR v.owner = l_user) AND i_state_id <= v.state_id
                    AND (v.owner = {{ADMIN}} OR v.owner = s.owner
                         OR EXISTS (SELECT 1 FROM vyr.vyr_versions w
                                      JOIN vyr.vyr_states ws ON ws.state_id = w.state_id
                                      JOIN vyr.vyr_state_lineages wl ON wl.lineage_name = ws.lineage_name
                                                                    AND wl.lineage_id = v.state_id
                                     WHERE w.version_id <> v.version_id AND v.state_id <= w.state_id
                                       AND (w.owner = {{ADMIN}} OR w.owner = ws.owner)
                                       AND (w.status IN (1, 2) OR w.owner = v.owner))));
END;
