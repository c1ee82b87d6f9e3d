DECLARE
  parsed     varchar[];
  l_owner    VARCHAR;
  l_name     VARCHAR;
  l_user     VARCHAR := UPPER(session_user);
  info       record;
  is_default BOOLEAN;
  ver        record;
  lin        record;
  l_first    BOOLEAN := true;
  l_result   INTEGER := -1;
  l_lineage  BIGINT;
  n          integer;
BEGIN
  parsed := vyr.VYR_parse_version_name(Version_Name);
  l_owner := parsed[0];
  l_name := parsed[1];
  IF l_name IS NULL THEN
    RAISE NOTICE 'Version % not found.', Version_Name;
    RETURN -126;
  END IF;
  IF l_owner IS NOT NULL AND (length(l_owner) < 1 OR length(l_owner) > 32) THEN
    RAISE NOTICE 'Invalid Owner %.', l_owner;
    RETURN -9;
  END IF;
  IF length(l_name) < 1 OR length(l_name) > 64 THEN
    RAISE NOTICE 'Invalid version %.', l_name;
    RETURN -171;
  END IF;
  info := vyr.VYR_get_edit_session_info();
  IF info.G_edit_state = 2 AND
     (UPPER(COALESCE(l_owner, session_user)) <> info.G_version_owner OR l_name <> info.G_version_name) THEN
    RAISE NOTICE 'Cannot set version with an open transaction to another version';
    RETURN -501;
  END IF;
  is_default := l_name = 'DEFAULT' AND UPPER(COALESCE(l_owner, session_user)) = UPPER('{{ADMIN}}');
  BEGIN
    SELECT count(*) INTO n FROM vyr_current_version_is_default;
  EXCEPTION WHEN undefined_table THEN
    CREATE TEMPORARY TABLE vyr_current_version_is_default (status BOOL NOT NULL DEFAULT FALSE);
    GRANT ALL ON vyr_current_version_is_default TO PUBLIC;
  END;
  DELETE FROM vyr_current_version_is_default;
  INSERT INTO vyr_current_version_is_default VALUES (is_default);
  SELECT * INTO ver FROM vyr.vyr_versions v
   WHERE v.name = l_name AND UPPER(v.owner) = UPPER(COALESCE(l_owner, session_user));
  IF NOT FOUND THEN
    RAISE NOTICE 'Version % not found.', Version_Name;
    RETURN -126;
  END IF;
  PERFORM vyr.VYR_check_temp_table();
  PERFORM vyr.VYR_set_current_state_status(false);
  IF l_owner IS NOT NULL AND UPPER(l_owner) <> UPPER('{{ADMIN}}') AND UPPER(l_owner) <> l_user THEN
    IF ver.status = 0 THEN
      RAISE NOTICE 'User ''%'' not owner of version %.%.', l_user, l_owner, l_name;
      RETURN -25;
    ELSIF ver.status = 2 THEN
      PERFORM vyr.VYR_set_current_state_status(true);
    END IF;
  END IF;
  IF vyr.VYR_Get_current_state() IS NOT DISTINCT FROM ver.state_id THEN
    l_result := 0;
  ELSE
    FOR lin IN SELECT l.lineage_id FROM vyr.vyr_state_lineages l
                 JOIN vyr.vyr_states s ON s.lineage_name = l.lineage_name
                WHERE s.state_id = ver.state_id AND l.lineage_id <= ver.state_id
                ORDER BY l.lineage_id LOOP
      IF NOT vyr.VYR_check_temp_table() THEN
        RAISE NOTICE 'Not Found temp table vyr_current_state_lineages.';
        l_result := -1;
        EXIT;
      END IF;
      IF l_first THEN
        DELETE FROM vyr_current_state_lineages;
        l_first := false;
      END IF;
      INSERT INTO vyr_current_state_lineages VALUES (ver.state_id, lin.lineage_id);
      l_result := 0;
    END LOOP;
    IF l_first THEN
      RAISE NOTICE 'No state lineage state %.', ver.state_id;
    ELSIF l_result = 0 THEN
      RAISE NOTICE 'State set to %.', ver.state_id;
    END IF;
  END IF;
  IF l_result = 0 THEN
    SELECT s.lineage_name INTO l_lineage FROM vyr.vyr_states s WHERE s.state_id = ver.state_id;
    RETURN vyr.VYR_set_edit_session_info(is_default, UPPER(COALESCE(l_owner, session_user)), l_name, NULL,
                                         ver.state_id, l_lineage);
  END IF;
  RETURN l_result;
END;
