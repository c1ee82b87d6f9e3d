DECLARE
  info      record;
  l_mode    BOOLEAN;
  l_owner   VARCHAR(32);
  l_name    VARCHAR(64);
  l_state   INTEGER;
  l_cur     BIGINT;
  l_lineage BIGINT;
  n         integer;
BEGIN
  info := vyr.VYR_get_edit_session_info();
  l_mode := COALESCE(G_edit_mode_default, info.G_edit_mode_default);
  l_owner := COALESCE(G_version_owner, info.G_version_owner);
  l_name := COALESCE(G_version_name, info.G_version_name);
  l_state := COALESCE(G_edit_state, info.G_edit_state);
  l_cur := COALESCE(G_current_state_id, info.G_current_state_id);
  l_lineage := COALESCE(G_current_lineage_name, info.G_current_lineage_name);
  IF info.table_exists THEN
    UPDATE VYR_edit_session_info SET edit_mode_default = l_mode, version_owner = l_owner, version_name = l_name,
           edit_state = l_state, current_state_id = l_cur, current_lineage_name = l_lineage;
  ELSE
    CREATE TEMPORARY TABLE VYR_edit_session_info (edit_mode_default BOOLEAN, version_owner VARCHAR(32),
      version_name VARCHAR(64), edit_state INTEGER, current_state_id BIGINT, current_lineage_name BIGINT);
    BEGIN
      SELECT count(*) INTO n FROM VYR_edit_session_info;
    EXCEPTION WHEN undefined_table THEN
      RETURN -1;
    END;
    GRANT ALL ON VYR_edit_session_info TO PUBLIC;
    INSERT INTO VYR_edit_session_info VALUES (l_mode, l_owner, l_name, l_state, l_cur, l_lineage);
  END IF;
  RETURN 0;
END;
