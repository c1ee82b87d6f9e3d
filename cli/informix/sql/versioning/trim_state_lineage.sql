-- One step of compressing a chain of states into one, called twice: the first call moves
-- the high state onto the low state's parent (for the base state, its children onto the
-- base state and the high state gone), the lineage names it moves negated so that the
-- key of parent and lineage cannot clash; the second call turns them positive again.
CREATE FUNCTION {routine} (i_high_state_id BIGINT, i_low_state_id BIGINT)
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE GLOBAL C_base_state_id BIGINT DEFAULT 0;
  DEFINE ret_code INTEGER;
  DEFINE err_msg VARCHAR(255);
  DEFINE l_parent_id BIGINT;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in STATE_DEF_TRIM_LINEAGE routine.';
  END EXCEPTION;
  IF i_low_state_id = C_base_state_id AND i_high_state_id < 0 THEN
    UPDATE /*+AVOID_FULL ( vyr.states ) */ vyr.states SET lineage_name = lineage_name * -1 WHERE lineage_name < 0;
    RETURN 0, NULL;
  END IF;
  IF i_low_state_id < 0 AND i_high_state_id < 0 THEN
    UPDATE /*+AVOID_FULL ( vyr.states ) */ vyr.states SET lineage_name = lineage_name * -1
      WHERE state_id = i_high_state_id * -1;
    RETURN 0, NULL;
  END IF;
  CALL L_state_user_can_modify (i_high_state_id) RETURNING ret_code, err_msg;
  IF ret_code <> 0 THEN
    RETURN ret_code, err_msg;
  END IF;
  IF i_low_state_id = C_base_state_id THEN
    DELETE /*+AVOID_FULL ( vyr.mvtables_modified ) */ FROM vyr.mvtables_modified WHERE state_id = i_high_state_id;
    DELETE /*+AVOID_FULL ( vyr.state_lineages ) */ FROM vyr.state_lineages WHERE lineage_id = i_high_state_id;
    BEGIN
      ON EXCEPTION IN (-239, -268)
      END EXCEPTION WITH RESUME;
      INSERT INTO vyr.state_lineages (lineage_name, lineage_id) VALUES (0, 0);
    END;
    UPDATE /*+AVOID_FULL ( vyr.states ) */ vyr.states SET parent_state_id = 0, owner = C_vyr_dba,
        closing_time = CURRENT YEAR TO SECOND, lineage_name = 0
      WHERE state_id = C_base_state_id;
    UPDATE /*+AVOID_FULL ( vyr.states ) */ vyr.states SET lineage_name = lineage_name * -1
      WHERE parent_state_id = i_high_state_id;
    UPDATE /*+AVOID_FULL ( vyr.states ) */ vyr.states SET parent_state_id = C_base_state_id
      WHERE parent_state_id = i_high_state_id;
    UPDATE /*+AVOID_FULL ( vyr.versions ) */ vyr.versions SET state_id = C_base_state_id
      WHERE state_id = i_high_state_id;
    DELETE /*+AVOID_FULL ( vyr.states ) */ FROM vyr.states WHERE state_id = i_high_state_id;
  ELSE
    SELECT /*+AVOID_FULL ( vyr.states ) */ parent_state_id INTO l_parent_id FROM vyr.states
      WHERE state_id = i_low_state_id;
    UPDATE /*+AVOID_FULL ( vyr.states ) */ vyr.states SET parent_state_id = l_parent_id,
        lineage_name = lineage_name * -1
      WHERE state_id = i_high_state_id;
  END IF;
  RETURN 0, NULL;
END FUNCTION;
