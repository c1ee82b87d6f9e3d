-- Body of VYR_states_user_cannot_read(): the states the caller may not read, the
-- complement of vyr_state_readable worked out in one pass (none for the admin). The
-- delta tables' read policy leaves out the rows of these states, so a grant on a table
-- does not show another user's private edits.
DECLARE
  l_user text := lower(session_user::text);
BEGIN
  IF session_user::text = {{ADMIN}} THEN
    RETURN;
  END IF;
  RETURN QUERY
    WITH versions AS (
      SELECT v.version_id, v.owner, v.status, v.state_id, s.lineage_name,
             (v.owner = {{ADMIN}} OR v.owner = s.owner) AS kept
        FROM vyr.vyr_versions v JOIN vyr.vyr_states s ON s.state_id = v.state_id),
    ways AS (
      SELECT v.* FROM versions v
       WHERE (v.status IN (1, 2) OR v.owner = l_user)
         AND (v.kept OR EXISTS (SELECT 1 FROM versions w
                                  JOIN vyr.vyr_state_lineages wl ON wl.lineage_name = w.lineage_name
                                                                AND wl.lineage_id = v.state_id
                                 WHERE w.kept AND w.version_id <> v.version_id AND v.state_id <= w.state_id
                                   AND (w.status IN (1, 2) OR w.owner = v.owner))))
    SELECT s.state_id FROM vyr.vyr_states s WHERE s.owner <> l_user
    EXCEPT
    SELECT l.lineage_id FROM ways v
      JOIN vyr.vyr_state_lineages l ON l.lineage_name = v.lineage_name AND l.lineage_id <= v.state_id;
END;
