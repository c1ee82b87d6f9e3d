-- Body of VYR_state_def_delete(id1 .. id8): deletes up to eight states (unused slots
-- -1) with their modified-table rows, the lineages nobody uses any more and their
-- editing locks. 50175 when a single state still has children; -25 when one of the
-- states belongs to another user and the caller is not the admin.
DECLARE
  l_ids bigint[] := ARRAY[id1, id2, id3, id4, id5, id6, id7, id8];
BEGIN
  IF session_user::text <> {{ADMIN}} AND EXISTS (SELECT 1 FROM vyr.vyr_states
       WHERE state_id = ANY (l_ids) AND owner <> lower(session_user::text)) THEN
    RETURN -25;
  END IF;
  IF id2 = -1 AND EXISTS (SELECT 1 FROM vyr.vyr_states WHERE parent_state_id = id1) THEN
    RETURN 50175;
  END IF;
  DELETE FROM vyr.vyr_mvtables_modified WHERE state_id = ANY (l_ids);
  DELETE FROM vyr.vyr_state_lineages WHERE lineage_name IN
    (SELECT S1.lineage_name FROM vyr.vyr_states S1
      WHERE S1.state_id = ANY (l_ids)
        AND NOT EXISTS (SELECT 1 FROM vyr.vyr_states S2
                         WHERE S1.lineage_name = abs(S2.lineage_name) AND NOT (S2.state_id = ANY (l_ids))));
  DELETE FROM vyr.vyr_states WHERE state_id = ANY (l_ids);
  DELETE FROM vyr.vyr_state_locks
   WHERE state_id = ANY (l_ids) AND state_id <> 0 AND autolock = 'N' AND lock_type = 'E';
  RETURN 0;
END;
