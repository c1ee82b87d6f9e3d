-- The change flags of a list of registrations forgotten for the states of a lineage above
-- the base state up to a high state, once their rows were saved to the base tables.
CREATE FUNCTION {routine} (i_regid_list LVARCHAR, i_high_id BIGINT, i_lineage_name BIGINT)
  RETURNING INTEGER, VARCHAR(255);
  DEFINE ret_code INTEGER;
  DEFINE l_regid_list LIST (INTEGER NOT NULL);
  ON EXCEPTION SET ret_code
    IF ret_code = -274 THEN
      RETURN -20025, 'No DELETE permission.';
    END IF;
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in MVMOD_BASE_SAVE_DELETE routine.';
  END EXCEPTION;
  LET l_regid_list = 'LIST { ' || i_regid_list || ' } ';
  DELETE FROM vyr.mvtables_modified
    WHERE registration_id IN (SELECT * FROM TABLE (l_regid_list))
      AND state_id IN (SELECT lineage_id FROM vyr.state_lineages
        WHERE lineage_name = i_lineage_name AND lineage_id > 0 AND lineage_id <= i_high_id);
  RETURN 0, NULL;
END FUNCTION;
