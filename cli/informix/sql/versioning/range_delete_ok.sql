-- 0 when the states from a start state down to an end state form one chain the user may
-- remove: each with one child at most, the end state with none, each the user's (any for
-- the admin) and none a version's. A start equal to the end is checked as the end alone.
CREATE FUNCTION {routine} (i_start_state_id BIGINT, i_end_state_id BIGINT)
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE ret_code INTEGER;
  DEFINE l_state_id BIGINT;
  DEFINE l_owner VARCHAR(32);
  DEFINE l_children INTEGER;
  DEFINE l_used INTEGER;
  DEFINE l_next BIGINT;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in VERSIONS_DEF_RANGE_DELETE_OK routine.';
  END EXCEPTION;
  LET l_owner = NULL;
  SELECT owner INTO l_owner FROM vyr.states WHERE state_id = i_start_state_id;
  IF l_owner IS NULL THEN
    RETURN -20172, 'Start state ( ' || i_start_state_id || ' ) does not exist.';
  END IF;
  LET l_state_id = i_start_state_id;
  WHILE 1 = 1
    SELECT COUNT(*) INTO l_children FROM vyr.states WHERE parent_state_id = l_state_id AND state_id <> l_state_id;
    IF l_children > 1 THEN
      RETURN -20175, 'State ( ' || l_state_id || ' ) in range has too many children.';
    END IF;
    IF l_state_id = i_end_state_id AND l_children > 0 THEN
      RETURN -20175, 'End state ( ' || l_state_id || ' ) may not have children.';
    END IF;
    IF l_owner <> USER AND USER <> C_vyr_dba THEN
      RETURN -20025, 'Not owner of state ( ' || l_state_id || ' ) .';
    END IF;
    SELECT COUNT(*) INTO l_used FROM vyr.versions WHERE state_id = l_state_id;
    IF l_used > 0 THEN
      RETURN -20179, 'State ( ' || l_state_id || ' ) is used by a version.';
    END IF;
    IF l_state_id = i_end_state_id THEN
      RETURN 0, NULL;
    END IF;
    LET l_next = NULL;
    SELECT state_id, owner INTO l_next, l_owner FROM vyr.states
      WHERE parent_state_id = l_state_id AND state_id <> l_state_id;
    IF l_next IS NULL THEN
      RETURN -20172, 'End state ( ' || i_end_state_id || ' ) not found.';
    END IF;
    LET l_state_id = l_next;
  END WHILE;
END FUNCTION;
