DECLARE
  l_vyr_id   INTEGER;
  parsed     varchar[];
  l_owner    VARCHAR;
  l_name     VARCHAR;
  p_owner    VARCHAR;
  p_name     VARCHAR;
  parent     record;
  l_oid      TEXT;
  l_code     TEXT;
  l_id       TEXT;
  l_new_id   INTEGER;
  l_now      TIMESTAMP;
  l_rc       INTEGER;
BEGIN
  l_vyr_id := vyr.VYR_get_vyr_id();
  IF l_vyr_id < 0 THEN
    RAISE NOTICE 'Unable to obtain VYR ID.';
    RETURN l_vyr_id;
  END IF;
  parsed := vyr.VYR_parse_version_name(version_name);
  l_owner := COALESCE(parsed[0], session_user);
  l_name := parsed[1];
  IF l_owner <> session_user THEN
    RAISE NOTICE 'The new version % must be owned by the current user %.', version_name, session_user;
    RETURN -126;
  END IF;
  parsed := vyr.VYR_parse_version_name(parent_name);
  p_owner := parsed[0];
  p_name := parsed[1];
  IF p_name IS NULL THEN
    RAISE NOTICE 'Parent version % not found.', parent_name;
    RETURN -126;
  END IF;
  IF p_owner IS NOT NULL AND (length(p_owner) < 1 OR length(p_owner) > 32) THEN
    RAISE NOTICE 'Invalid parent owner %.', p_owner;
    RETURN -9;
  END IF;
  IF length(p_name) < 1 OR length(p_name) > 64 THEN
    RAISE NOTICE 'Invalid parent version %.', p_name;
    RETURN -171;
  END IF;
  IF length(l_owner) < 1 OR length(l_owner) > 32 THEN
    RAISE NOTICE 'Invalid Owner %.', l_owner;
    RETURN -9;
  END IF;
  IF l_name IS NULL OR length(l_name) < 1 OR length(l_name) > 64 THEN
    RAISE NOTICE 'Invalid version %.', l_name;
    RETURN -171;
  END IF;
  IF rule_code IS NULL THEN
    RAISE NOTICE 'Null is not a valid rule code.';
    RETURN -66;
  END IF;
  IF rule_code NOT IN (1, 2) THEN
    RAISE NOTICE '% is not a valid rule code.', rule_code;
    RETURN -66;
  END IF;
  IF access_code IS NULL THEN
    RAISE NOTICE 'Null is not a valid access type code.';
    RETURN -66;
  END IF;
  IF access_code NOT IN (0, 1, 2) THEN
    RAISE NOTICE '% is not a valid access code.', access_code;
    RETURN -66;
  END IF;
  IF description_name IS NOT NULL AND (length(description_name) < 1 OR length(description_name) > 65) THEN
    RAISE NOTICE 'Invalid description %.', description_name;
    RETURN -66;
  END IF;
  IF p_owner IS NOT NULL THEN
    SELECT * INTO parent FROM vyr.vyr_versions v WHERE v.name = p_name AND v.owner = p_owner;
  ELSE
    SELECT * INTO parent FROM vyr.vyr_versions v WHERE v.name = p_name ORDER BY v.version_id LIMIT 1;
  END IF;
  IF NOT FOUND THEN
    RAISE NOTICE 'Parent version % not found.', parent_name;
    RETURN -126;
  END IF;
  IF parent.status <> 1 AND parent.owner <> session_user AND parent.owner <> '{{ADMIN}}' THEN
    RAISE NOTICE 'Insufficient access to version %.', parent_name;
    RETURN -25;
  END IF;
  l_rc := vyr.VYR_add_state_lock(l_vyr_id, parent.state_id, 'Y', 'S', false);
  IF l_rc <> 0 THEN
    RAISE NOTICE 'Fail to add state lock on state_id %.', parent.state_id;
    RETURN l_rc;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM vyr.vyr_states s WHERE s.state_id = parent.state_id) THEN
    RAISE NOTICE 'State % from version % not found', parent.state_id, parent.name;
    l_rc := vyr.vyr_state_lock_def_delete(l_vyr_id, parent.state_id, 'Y', 0);
    RETURN -172;
  END IF;
  l_oid := CAST(vyr.vyr_get_primary_oid(9, 1) AS TEXT);
  IF l_oid IS NULL OR strpos(l_oid, ',') = 0 THEN
    RAISE NOTICE 'Fail to get version number.';
    RETURN -66;
  END IF;
  l_code := substring(l_oid FROM 2 FOR strpos(l_oid, ',') - 2);
  l_id := substring(l_oid FROM strpos(l_oid, ',') + 1 FOR length(l_oid) - strpos(l_oid, ',') - 1);
  IF l_code <> '0' OR l_id = '0' THEN
    RAISE NOTICE 'Fail to get version number.';
    l_rc := vyr.vyr_state_lock_def_delete(l_vyr_id, parent.state_id, 'Y', 0);
    RETURN -66;
  END IF;
  l_new_id := CAST(l_id AS INTEGER);
  l_now := to_timestamp(to_char(LOCALTIMESTAMP, 'YYYY-MM-DD HH24:MI:SS'), 'YYYY-MM-DD HH24:MI:SS');
  l_rc := vyr.vyr_versions_def_insert(l_name, l_owner, l_new_id, access_code, parent.state_id, description_name,
                                      parent.name, parent.owner, parent.version_id, l_now, rule_code);
  IF l_rc <> 0 THEN
    RAISE NOTICE 'Fail to insert version %.', l_name;
    PERFORM vyr.vyr_state_lock_def_delete(l_vyr_id, parent.state_id, 'Y', 0);
    RETURN l_rc;
  END IF;
  l_rc := vyr.vyr_state_lock_def_delete(l_vyr_id, parent.state_id, 'Y', 0);
  IF l_rc <> 0 AND l_rc <> -48 THEN
    RAISE NOTICE 'Fail to release lock on state_id %.', parent.state_id;
    RETURN l_rc;
  END IF;
  SELECT v.owner, v.name INTO l_owner, l_name FROM vyr.vyr_versions v WHERE v.version_id = l_new_id;
  IF NOT FOUND THEN
    RAISE NOTICE 'Version %.% not found.', l_owner, l_name;
    RETURN -126;
  END IF;
  RAISE NOTICE 'Successfully created version %.%, id %.', l_owner, l_name, l_new_id;
  RETURN 0;
END;
