DECLARE
  info      record;
  parsed    varchar[];
  l_owner   VARCHAR;
  l_name    VARCHAR;
  l_upper   VARCHAR;
  is_cached BOOLEAN;
  ver       record;
  st        record;
  l_vyr_id  INTEGER;
  l_rc      INTEGER;
  l_new     BIGINT;
  l_now     TIMESTAMP;
BEGIN
  info := vyr.VYR_get_edit_session_info();
  parsed := vyr.VYR_parse_version_name(Version_Name);
  l_owner := parsed[0];
  l_name := parsed[1];
  IF l_name IS NULL THEN
    RAISE NOTICE 'Version % not found.', Version_Name;
    RETURN -126;
  END IF;
  l_upper := UPPER(COALESCE(l_owner, session_user));
  is_cached := l_name = info.G_version_name AND l_upper = info.G_version_owner;
  IF l_owner IS NOT NULL AND (length(l_owner) < 1 OR length(l_owner) > 32) THEN
    RAISE NOTICE 'Invalid Owner %.', l_owner;
    RETURN -9;
  END IF;
  IF length(l_name) < 1 OR length(l_name) > 64 THEN
    RAISE NOTICE 'Invalid version %.', l_name;
    RETURN -171;
  END IF;
  IF Edit_Action IS NULL THEN
    RAISE NOTICE 'Edit action may not be null.';
    RETURN -66;
  END IF;
  IF Edit_Action NOT IN (1, 2) THEN
    RAISE NOTICE '% is not a valid edit action code.', Edit_Action;
    RETURN -66;
  END IF;
  IF l_name = 'DEFAULT' AND l_upper = UPPER('{{ADMIN}}') THEN
    RAISE NOTICE 'Cannot edit the DEFAULT version in STANDARD transaction mode.';
    RETURN -500;
  END IF;
  IF Edit_Action = 1 AND info.G_edit_state = 2 THEN
    IF is_cached THEN
      RETURN 0;
    END IF;
    RAISE NOTICE 'Cannot start edit on a new version with an open %', 'edit session on another version.';
    RETURN -501;
  END IF;
  IF Edit_Action = 2 AND info.G_edit_state = 2 AND NOT is_cached THEN
    RAISE NOTICE 'Cannot stop edit on % while version %.% is the current edit version.', Version_Name,
      info.G_version_owner, info.G_version_name;
    RETURN -503;
  END IF;
  IF l_owner IS NOT NULL THEN
    SELECT * INTO ver FROM vyr.vyr_versions v WHERE v.name = l_name AND v.owner = l_owner;
  ELSE
    SELECT * INTO ver FROM vyr.vyr_versions v WHERE v.name = l_name AND UPPER(v.owner) = UPPER(session_user);
  END IF;
  IF NOT FOUND THEN
    RAISE NOTICE 'Version % not found.', Version_Name;
    RETURN -126;
  END IF;
  SELECT * INTO st FROM vyr.vyr_states s WHERE s.state_id = ver.state_id;
  IF NOT FOUND THEN
    RAISE NOTICE 'State % from version % not found.', ver.state_id, Version_Name;
    RETURN -172;
  END IF;
  PERFORM vyr.VYR_check_temp_table();
  PERFORM vyr.VYR_set_current_state_status(false);
  IF ver.status <> 1 AND ver.owner <> session_user AND ver.owner <> '{{ADMIN}}' THEN
    RAISE NOTICE 'Insufficient access to version %.', Version_Name;
    RETURN -25;
  END IF;
  l_vyr_id := vyr.VYR_get_vyr_id();
  IF l_vyr_id < 0 THEN
    RAISE NOTICE 'Unable to obtain VYR ID.';
    RETURN l_vyr_id;
  END IF;
  l_now := to_timestamp(to_char(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS'), 'YYYY-MM-DD HH24:MI:SS');
  IF Edit_Action = 2 THEN
    l_rc := vyr.VYR_state_def_close(ver.state_id);
    IF l_rc <> 0 THEN
      RAISE EXCEPTION 'Fail to close state %. (Error %)', ver.state_id, l_rc;
    END IF;
    l_rc := vyr.VYR_last_lineage_mod_def_insert(st.lineage_name, l_now);
    IF l_rc <> 0 THEN
      RAISE EXCEPTION 'Fail to set last lineage % modified. (Error %)', st.lineage_name, l_rc;
    END IF;
    l_rc := vyr.VYR_state_lock_def_delete(l_vyr_id, ver.state_id, 'Y', 0);
    IF l_rc = -48 THEN
      PERFORM vyr.VYR_purge_processes();
    ELSIF l_rc <> 0 THEN
      RAISE NOTICE 'Fail to release lock on state_id %.', ver.state_id;
      RETURN l_rc;
    END IF;
    PERFORM vyr.VYR_state_lock_delete_user_mark(l_vyr_id, 'M');
    PERFORM vyr.VYR_set_edit_session_info(NULL, NULL, NULL, 1, NULL, NULL);
    PERFORM vyr.VYR_release_vyr_id(l_vyr_id);
    RETURN 0;
  END IF;
  l_rc := vyr.VYR_add_state_lock(l_vyr_id, ver.state_id, 'Y', 'S', false);
  IF l_rc <> 0 THEN
    PERFORM vyr.VYR_release_vyr_id(l_vyr_id);
    RAISE NOTICE 'Fail to add state lock on state_id %.', ver.state_id;
    RETURN l_rc;
  END IF;
  IF st.closing_time IS NULL THEN
    l_rc := vyr.VYR_state_def_close(ver.state_id);
    IF l_rc <> 0 THEN
      RAISE EXCEPTION 'Unable to close State % from Version %. (Error %)', ver.state_id, Version_Name, l_rc;
    END IF;
  END IF;
  l_new := vyr.VYR_state_def_insert(-1, CAST(session_user AS VARCHAR), ver.state_id, st.lineage_name, l_vyr_id, 1);
  SELECT * INTO st FROM vyr.vyr_states s WHERE s.state_id = l_new;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'New state % from version % not found. (VYR ERROR %)', l_new, Version_Name, -172;
  END IF;
  l_rc := vyr.VYR_last_lineage_mod_def_insert(st.lineage_name, l_now);
  IF l_rc <> 0 THEN
    RAISE EXCEPTION 'Fail to set last lineage % modified. (Error %)', st.lineage_name, l_rc;
  END IF;
  l_rc := vyr.VYR_state_lock_def_delete(l_vyr_id, ver.state_id, 'Y', 0);
  IF l_rc <> 0 THEN
    RAISE EXCEPTION 'Fail to release lock on state_id %. (Error %)', ver.state_id, l_rc;
  END IF;
  IF vyr.VYR_versions_def_change_state(l_new, ver.name, ver.owner, ver.state_id) = 0 THEN
    RAISE EXCEPTION 'Fail to change version state from % to %. (VYR ERROR %)', ver.state_id, l_new, -1;
  END IF;
  l_rc := vyr.VYR_add_state_lock(l_vyr_id, l_new, 'Y', 'E', false);
  IF l_rc <> 0 THEN
    RAISE EXCEPTION 'Fail to add state lock on new state_id %. (Error %)', l_new, l_rc;
  END IF;
  l_rc := vyr.VYR_set_current_version(Version_Name);
  IF l_rc <> 0 THEN
    RAISE EXCEPTION 'Fail to set the version % current. (Error %)', Version_Name, l_rc;
  END IF;
  RETURN vyr.VYR_set_edit_session_info(false, l_upper, l_name, 2, NULL, NULL);
END;
