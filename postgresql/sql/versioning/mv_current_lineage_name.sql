DECLARE
  info       record;
  is_default boolean;
  l_lineage  BIGINT;
BEGIN
  info := vyr.VYR_get_edit_session_info();
  l_lineage := info.G_current_lineage_name;
  IF info.G_edit_mode_default THEN
    BEGIN
      SELECT status INTO is_default FROM vyr_current_version_is_default LIMIT 1;
    EXCEPTION WHEN undefined_table THEN
      is_default := false;
    END;
    IF is_default IS NULL OR NOT is_default THEN
      SELECT DISTINCT l.lineage_name INTO l_lineage
        FROM vyr.vyr_state_lineages l JOIN vyr.vyr_states s ON s.lineage_name = l.lineage_name
        JOIN vyr.vyr_versions v ON v.state_id = s.state_id
       WHERE v.name = 'DEFAULT' AND UPPER(v.owner) = UPPER('{{ADMIN}}') AND l.lineage_id <= s.state_id
       LIMIT 1;
    END IF;
  END IF;
  RETURN l_lineage;
END;
