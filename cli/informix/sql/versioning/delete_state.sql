-- A list of states removed, the highest first, with their lineage rows, change flags and
-- automatic exclusive locks; nothing when any of them is not the user's; never the base
-- state.
CREATE FUNCTION {routine} (i_state_list LIST (BIGINT NOT NULL))
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL C_base_state_id BIGINT DEFAULT 0;
  DEFINE ret_code INTEGER;
  DEFINE err_msg VARCHAR(255);
  DEFINE l_state_id BIGINT;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in STATE_DEF_DELETE routine.';
  END EXCEPTION;
  FOREACH SELECT * INTO l_state_id FROM TABLE (i_state_list)
    CALL L_state_user_can_modify (l_state_id) RETURNING ret_code, err_msg;
    IF ret_code <> 0 THEN
      RETURN ret_code, err_msg;
    END IF;
  END FOREACH;
  FOREACH SELECT * INTO l_state_id FROM TABLE (i_state_list) ORDER BY 1 DESC
    IF l_state_id <> C_base_state_id THEN
      DELETE /*+AVOID_FULL ( vyr.state_lineages ) */ FROM vyr.state_lineages WHERE lineage_id = l_state_id;
      DELETE /*+AVOID_FULL ( vyr.mvtables_modified ) */ FROM vyr.mvtables_modified WHERE state_id = l_state_id;
      DELETE /*+AVOID_FULL ( vyr.state_locks ) */ FROM vyr.state_locks
        WHERE state_id = l_state_id AND autolock = 'Y' AND lock_type = 'E';
      DELETE /*+AVOID_FULL ( vyr.states ) */ FROM vyr.states WHERE state_id = l_state_id;
    END IF;
  END FOREACH;
  RETURN 0, NULL;
END FUNCTION;
