-- Body of VYR_state_trim_pre_delete(highStateIdVal, lowStateIdVal): first step of
-- collapsing the chain low..high during a compression (admin only, -25 otherwise).
-- Into the base state: the high state's children and versions move to state 0 (their
-- lineage inverted until the step ends) and the high state goes. Otherwise the high
-- state takes the low state's parent, its lineage inverted.
BEGIN
  IF session_user::text <> {{ADMIN}} THEN
    RETURN -25;
  END IF;
  IF lowStateIdVal = 0 THEN
    DELETE FROM vyr.vyr_mvtables_modified WHERE state_id = highStateIdVal;
    DELETE FROM vyr.vyr_state_lineages WHERE lineage_id = highStateIdVal;
    IF NOT EXISTS (SELECT 1 FROM vyr.vyr_state_lineages WHERE lineage_name = 0 AND lineage_id = 0) THEN
      INSERT INTO vyr.vyr_state_lineages (lineage_name, lineage_id) VALUES (0, 0);
    END IF;
    UPDATE vyr.vyr_states SET parent_state_id = 0, owner = {{ADMIN}}, closing_time = LOCALTIMESTAMP, lineage_name = 0
     WHERE state_id = 0;
    UPDATE vyr.vyr_states SET lineage_name = -lineage_name WHERE parent_state_id = highStateIdVal;
    UPDATE vyr.vyr_states SET parent_state_id = 0 WHERE parent_state_id = highStateIdVal;
    UPDATE vyr.vyr_versions SET state_id = 0 WHERE state_id = highStateIdVal;
    DELETE FROM vyr.vyr_states WHERE state_id = highStateIdVal;
  ELSE
    UPDATE vyr.vyr_states
       SET parent_state_id = (SELECT parent_state_id FROM vyr.vyr_states WHERE state_id = lowStateIdVal),
           lineage_name = -lineage_name
     WHERE state_id = highStateIdVal;
  END IF;
  RETURN 0;
END;
