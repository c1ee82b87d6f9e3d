-- Body of VYR_state_def_trim_states(highStateIdVal, lowStateIdVal): last step of a
-- compression step (admin only, -25 otherwise): turns the inverted lineages back.
BEGIN
  IF session_user::text <> {{ADMIN}} THEN
    RETURN -25;
  END IF;
  IF lowStateIdVal = 0 THEN
    UPDATE vyr.vyr_states SET lineage_name = -lineage_name WHERE lineage_name < 0 AND parent_state_id = 0;
  ELSE
    UPDATE vyr.vyr_states SET lineage_name = -lineage_name WHERE state_id = highStateIdVal;
  END IF;
  RETURN 0;
END;
