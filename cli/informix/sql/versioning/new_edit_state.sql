-- A child state to edit in, owned by the user (or, for the admin, by the owner given),
-- locked exclusively by the calling session's own connection; an open parent of the
-- user's (any for the admin) is closed at the child's creation time first.
CREATE FUNCTION {routine} (i_owner_name VARCHAR(32), i_parent_state_id BIGINT, i_parent_lineage_name BIGINT,
    i_vyr_id INTEGER)
  RETURNING BIGINT, BIGINT, VARCHAR(255), INTEGER, VARCHAR(255);
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE ret_code INTEGER;
  DEFINE sql_code INTEGER;
  DEFINE err_msg VARCHAR(255);
  DEFINE own INTEGER;
  DEFINE l_new_state_id BIGINT;
  DEFINE l_lineage_name BIGINT;
  DEFINE l_new_lineage INTEGER;
  DEFINE l_creation_time DATETIME YEAR TO SECOND;
  ON EXCEPTION SET ret_code
    RETURN NULL, NULL, NULL, ret_code, 'Error ( ' || ret_code || ' ) in STATE_DEF_NEW_EDIT_STATE routine.';
  END EXCEPTION;
  IF i_owner_name <> USER AND USER <> C_vyr_dba THEN
    RETURN NULL, NULL, NULL, -20025, 'Not owner ( ' || i_owner_name || ' ) of the new state.';
  END IF;
  SELECT COUNT(*) INTO own FROM {process_information} WHERE vyr_id = i_vyr_id AND spid = DBINFO('sessionid');
  IF own = 0 THEN
    RETURN NULL, NULL, NULL, -20025, 'Connection ( ' || i_vyr_id || ' ) is not this session''s own.';
  END IF;
  -- Any user edits in a child of a state it may read (state 0 of DEFAULT is the admin's);
  -- only the parent's owner or the admin closes the parent.
  CALL L_state_user_can_modify (i_parent_state_id) RETURNING ret_code, err_msg;
  IF ret_code <> 0 AND ret_code <> -20025 THEN
    RETURN NULL, NULL, NULL, ret_code, err_msg;
  END IF;
  LET l_creation_time = CURRENT YEAR TO SECOND;
  IF ret_code = 0 THEN
    UPDATE vyr.states SET closing_time = l_creation_time WHERE state_id = i_parent_state_id AND closing_time IS NULL;
  END IF;
  SELECT vyr.state_id_generator.NEXTVAL INTO l_new_state_id FROM vyr.version;
  LET l_lineage_name = i_parent_lineage_name;
  LET l_new_lineage = 0;
  BEGIN
    ON EXCEPTION IN (-239, -268)
      LET l_lineage_name = l_new_state_id;
      LET l_new_lineage = 1;
      INSERT INTO vyr.states (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name)
        VALUES (l_new_state_id, i_owner_name, l_creation_time, NULL, i_parent_state_id, l_lineage_name);
    END EXCEPTION;
    INSERT INTO vyr.states (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name)
      VALUES (l_new_state_id, i_owner_name, l_creation_time, NULL, i_parent_state_id, i_parent_lineage_name);
  END;
  IF l_new_lineage = 1 THEN
    UPDATE vyr.state_lineages SET lineage_id = lineage_id
      WHERE lineage_name = i_parent_lineage_name AND lineage_id <= i_parent_state_id;
    INSERT INTO vyr.state_lineages (lineage_name, lineage_id)
      SELECT l_lineage_name, lineage_id FROM vyr.state_lineages
        WHERE lineage_name = i_parent_lineage_name AND lineage_id <= i_parent_state_id;
  END IF;
  INSERT INTO vyr.state_lineages (lineage_name, lineage_id) VALUES (l_lineage_name, l_new_state_id);
  INSERT INTO vyr.state_locks (vyr_id, state_id, autolock, lock_type) VALUES (i_vyr_id, l_new_state_id, 'N', 'E');
  RETURN l_new_state_id, l_lineage_name, l_creation_time || '', 0, NULL;
END FUNCTION;
