DECLARE
  session_rec record;
BEGIN
  BEGIN
    SELECT * INTO STRICT session_rec FROM VYR_edit_session_info;
  EXCEPTION WHEN undefined_table THEN
    G_edit_mode_default := true;
    G_version_owner := UPPER('{{ADMIN}}');
    G_version_name := 'DEFAULT';
    G_edit_state := 1;
    G_current_state_id := 0;
    G_current_lineage_name := 0;
    table_exists := false;
    RETURN;
  END;
  G_edit_mode_default := session_rec.edit_mode_default;
  G_version_owner := session_rec.version_owner;
  G_version_name := session_rec.version_name;
  G_edit_state := session_rec.edit_state;
  G_current_state_id := session_rec.current_state_id;
  G_current_lineage_name := session_rec.current_lineage_name;
  table_exists := true;
END;
