DECLARE
  l_vyr_id INTEGER;
  parsed   varchar[];
  l_owner  VARCHAR;
  l_name   VARCHAR;
  ver      record;
  info     record;
  l_rc     INTEGER;
BEGIN
  l_vyr_id := vyr.VYR_get_vyr_id();
  IF l_vyr_id < 0 THEN
    RAISE NOTICE 'Unable to obtain VYR ID.';
    RETURN l_vyr_id;
  END IF;
  parsed := vyr.VYR_parse_version_name(version_name);
  l_owner := COALESCE(parsed[0], session_user);
  l_name := parsed[1];
  IF length(l_owner) < 1 OR length(l_owner) > 32 THEN
    RAISE NOTICE 'Invalid Owner %.', l_owner;
    RETURN -9;
  END IF;
  IF l_name IS NULL OR length(l_name) < 1 OR length(l_name) > 64 THEN
    RAISE NOTICE 'Invalid version %.', l_name;
    RETURN -171;
  END IF;
  IF LOWER(l_owner) = '{{ADMIN}}' AND l_name = 'DEFAULT' THEN
    RAISE NOTICE 'The default version may not be deleted.';
    RETURN -25;
  END IF;
  IF l_owner <> session_user AND LOWER(session_user) <> '{{ADMIN}}' THEN
    RAISE NOTICE 'Invalid owner %, no permission.', l_owner;
    RETURN -25;
  END IF;
  SELECT * INTO ver FROM vyr.vyr_versions v WHERE v.name = l_name AND v.owner = l_owner;
  IF NOT FOUND THEN
    RAISE NOTICE 'Version % not found.', version_name;
    RETURN -126;
  END IF;
  IF EXISTS (SELECT 1 FROM vyr.vyr_versions c WHERE c.parent_name = ver.name AND c.parent_owner = ver.owner) THEN
    RAISE NOTICE 'Version % can not be deleted, as it has children.', version_name;
    RETURN -285;
  END IF;
  info := vyr.VYR_get_edit_session_info();
  IF NOT info.G_edit_mode_default AND
     ((ver.name = info.G_version_name AND ver.owner = info.G_version_owner) OR ver.state_id = info.G_current_state_id) THEN
    RAISE NOTICE 'Version % can not be deleted, as it is in use.', version_name;
    RETURN -553;
  END IF;
  l_rc := vyr.vyr_object_lock_def_insert(l_vyr_id, ver.version_id, 1, 999, 'Y', 'E');
  IF l_rc <> 0 THEN
    RAISE NOTICE 'Fail to add object lock on version %.', version_name;
    RETURN l_rc;
  END IF;
  l_rc := vyr.VYR_versions_def_delete(ver.owner, ver.name);
  IF l_rc <> 0 THEN
    RAISE NOTICE 'Fail to delete version %.', version_name;
    PERFORM vyr.vyr_object_lock_def_delete(l_vyr_id, ver.version_id, 1, 999, 'Y');
    RETURN l_rc;
  END IF;
  RAISE NOTICE 'Successfully deleted version %.%, id %.', ver.owner, ver.name, ver.version_id;
  RETURN 0;
END;
