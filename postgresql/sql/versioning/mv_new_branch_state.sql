DECLARE
  l_vyr_id    INTEGER;
  l_state     BIGINT := current_state_id;
  l_lineage   BIGINT := current_lineage_name;
  l_new_state BIGINT;
  l_moved     INTEGER := 0;
  l_try       INTEGER := 1;
  l_rc        INTEGER;
BEGIN
  -- The new state is marked under the session's own connection id, whose row and locks
  -- the purge of ended connections removes.
  l_vyr_id := vyr.VYR_get_vyr_id();
  IF l_vyr_id < 0 THEN
    RETURN l_vyr_id;
  END IF;
  -- Declared VOLATILE: each retry must see DEFAULT where another session moved it.
  WHILE l_try < 4 LOOP
    l_new_state := vyr.VYR_state_def_insert(0, CAST(session_user AS VARCHAR), l_state, l_lineage, l_vyr_id, 2);
    l_moved := vyr.VYR_versions_def_change_state(l_new_state, 'DEFAULT', '{{ADMIN}}', l_state);
    IF l_moved < 0 THEN
      RETURN l_moved;
    END IF;
    EXIT WHEN l_moved <> 0;
    SELECT s.state_id, s.lineage_name INTO l_state, l_lineage
      FROM vyr.vyr_states s JOIN vyr.vyr_versions v ON v.state_id = s.state_id
     WHERE v.name = 'DEFAULT' AND UPPER(v.owner) = UPPER('{{ADMIN}}');
    l_try := l_try + 1;
  END LOOP;
  IF l_moved = 0 THEN
    RAISE NOTICE '%', 'The DEFAULT version continues to be modified, commit, rollback or re-execute the last statement to proceed.';
    RETURN -174;
  END IF;
  l_rc := vyr.VYR_state_lock_def_delete(l_vyr_id, l_new_state, 'Y', 1);
  RETURN l_new_state;
END;
