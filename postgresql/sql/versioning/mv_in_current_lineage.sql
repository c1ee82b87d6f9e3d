BEGIN
  IF NOT vyr.VYR_check_temp_table() THEN
    RAISE NOTICE 'Not Found temp table vyr_current_state_lineages.';
    RETURN false;
  END IF;
  RETURN EXISTS (SELECT 1 FROM vyr_current_state_lineages WHERE lineage_id = STATE_ID);
END;
