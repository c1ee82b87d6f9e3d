-- The admin's DEFAULT moved onto a new closed state of a lineage of its own for edits made
-- on DEFAULT directly; three tries while others move DEFAULT meanwhile (-20174 after the
-- third). The states and lineage rows of failed tries stay.
CREATE FUNCTION {routine} (i_current_state_id BIGINT, i_current_lineage_name BIGINT)
  RETURNING INTEGER, VARCHAR(255), BIGINT;
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE GLOBAL C_default_version VARCHAR(32) DEFAULT 'DEFAULT';
  DEFINE ret_code INTEGER;
  DEFINE err_msg VARCHAR(255);
  DEFINE l_try INTEGER;
  DEFINE l_state_id BIGINT;
  DEFINE l_lineage_name BIGINT;
  DEFINE l_new_state_id BIGINT;
  DEFINE l_now DATETIME YEAR TO SECOND;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in VERSIONS_DEF_NEW_BRANCH_STATE routine.', NULL;
  END EXCEPTION;
  LET l_state_id = i_current_state_id;
  LET l_lineage_name = i_current_lineage_name;
  FOR l_try = 1 TO 3
    SELECT vyr.state_id_generator.NEXTVAL INTO l_new_state_id FROM vyr.version;
    LET l_now = CURRENT YEAR TO SECOND;
    INSERT INTO vyr.states (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name)
      VALUES (l_new_state_id, USER, l_now, l_now, l_state_id, l_new_state_id);
    UPDATE vyr.state_lineages SET lineage_id = lineage_id
      WHERE lineage_name = l_lineage_name AND lineage_id <= l_state_id;
    INSERT INTO vyr.state_lineages (lineage_name, lineage_id)
      SELECT l_new_state_id, lineage_id FROM vyr.state_lineages
        WHERE lineage_name = l_lineage_name AND lineage_id <= l_state_id;
    INSERT INTO vyr.state_lineages (lineage_name, lineage_id) VALUES (l_new_state_id, l_new_state_id);
    CALL vyr.change_version_state (C_vyr_dba || '.' || C_default_version, l_state_id, l_new_state_id)
      RETURNING ret_code, err_msg;
    IF ret_code = 0 THEN
      RETURN 0, NULL, l_new_state_id;
    END IF;
    IF ret_code <> -20174 THEN
      RETURN ret_code, err_msg, NULL;
    END IF;
    SELECT v.state_id, s.lineage_name INTO l_state_id, l_lineage_name FROM vyr.versions v, vyr.states s
      WHERE v.owner = C_vyr_dba AND v.name = C_default_version AND s.state_id = v.state_id;
  END FOR;
  RETURN -20174, 'The DEFAULT version continues to be modified. ' || 'Commit, rollback or re-execute the last statement ' ||
      'to proceed.', NULL;
END FUNCTION;
