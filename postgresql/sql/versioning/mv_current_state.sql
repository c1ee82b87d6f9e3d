DECLARE
  info       record;
  is_default boolean;
  l_state    BIGINT;
BEGIN
  info := vyr.VYR_get_edit_session_info();
  l_state := info.G_current_state_id;
  IF info.G_edit_mode_default THEN
    BEGIN
      SELECT status INTO is_default FROM vyr_current_version_is_default LIMIT 1;
    EXCEPTION WHEN undefined_table THEN
      is_default := false;
    END;
    -- Without an explicit choice of DEFAULT, follow DEFAULT as it moves.
    IF is_default IS NULL OR NOT is_default THEN
      SELECT v.state_id INTO l_state FROM vyr.vyr_versions v
       WHERE v.name = 'DEFAULT' AND UPPER(v.owner) = UPPER('{{ADMIN}}');
    END IF;
  END IF;
  RETURN l_state;
END;
