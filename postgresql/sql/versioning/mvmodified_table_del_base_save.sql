-- Body of VYR_mvmodified_table_del_base_save(high_state_idVal, lineage_nameVal, id1 ..
-- id8): drops the modified-table rows of up to eight tables in the lineage's states
-- 1..high during a compression (admin only, -25 otherwise).
BEGIN
  IF session_user::text <> {{ADMIN}} THEN
    RETURN -25;
  END IF;
  DELETE FROM vyr.vyr_mvtables_modified
   WHERE registration_id IN (id1, id2, id3, id4, id5, id6, id7, id8)
     AND state_id IN (SELECT state_id FROM vyr.vyr_states
                       WHERE state_id > 0 AND state_id <= high_state_idVal AND lineage_name = lineage_nameVal);
  RETURN 0;
END;
