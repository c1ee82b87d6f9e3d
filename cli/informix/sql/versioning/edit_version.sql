-- An edit session opened (1) or closed (2) on a version: opening moves the version onto a
-- new open child of its closed state, locked exclusively by the session; closing closes
-- that state, stamps its lineage and lets go of the session's locks. One edit session at
-- a time; the admin's DEFAULT is edited directly, never here.
CREATE FUNCTION {routine} (i_version_name VARCHAR(128), i_edit_action INTEGER)
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE GLOBAL C_default_version VARCHAR(32) DEFAULT 'DEFAULT';
  DEFINE GLOBAL G_connection_id INTEGER DEFAULT NULL;
  DEFINE GLOBAL G_edit_state INTEGER DEFAULT 1;
  DEFINE GLOBAL G_edit_mode_default BOOLEAN DEFAULT 't';
  DEFINE GLOBAL G_version_owner VARCHAR(32) DEFAULT 'vyr';
  DEFINE GLOBAL G_version_name VARCHAR(64) DEFAULT 'DEFAULT';
  DEFINE ret_code INTEGER;
  DEFINE err_msg VARCHAR(255);
  DEFINE l_locked INTEGER;
  DEFINE l_owner VARCHAR(128);
  DEFINE l_name VARCHAR(128);
  DEFINE l_version_id INTEGER;
  DEFINE l_state_id BIGINT;
  DEFINE l_status INTEGER;
  DEFINE l_closing_time DATETIME YEAR TO SECOND;
  DEFINE l_lineage_name BIGINT;
  DEFINE l_new_state_id BIGINT;
  DEFINE l_new_lineage BIGINT;
  DEFINE l_created VARCHAR(255);
  DEFINE l_found INTEGER;
  ON EXCEPTION SET ret_code
    IF l_locked = 1 THEN
      LET l_found = vyr.delete_state_lock (G_connection_id, l_state_id, 'Y');
    END IF;
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in VERSIONS_DEF_EDIT routine.';
  END EXCEPTION;
  LET l_locked = 0;
  IF G_connection_id IS NULL THEN
    SELECT vyr.connection_id_generator.NEXTVAL INTO G_connection_id FROM vyr.version;
  END IF;
  IF i_version_name IS NULL THEN
    RETURN -20066, 'Version name cannot be NULL.';
  END IF;
  IF i_edit_action IS NULL THEN
    RETURN -20066, 'Edit action parameter value may not be NULL.';
  END IF;
  IF i_edit_action < 1 OR i_edit_action > 2 THEN
    RETURN -20066, 'Edit action parameter value ( ' || i_edit_action || ' ) is not valid.';
  END IF;
  CALL parse_owner_version (i_version_name) RETURNING ret_code, err_msg, l_owner, l_name;
  IF ret_code <> 0 THEN
    RETURN ret_code, err_msg;
  END IF;
  IF l_owner = C_vyr_dba AND l_name = C_default_version THEN
    RETURN -20500, 'Cannot edit the DEFAULT version in STANDARD transaction mode.';
  END IF;
  IF G_edit_state = 2 AND i_edit_action = 1 THEN
    IF l_owner = G_version_owner AND l_name = G_version_name THEN
      RETURN 0, NULL;
    END IF;
    RETURN -20501, 'Cannot start edit on a new version with an open edit session to another version.';
  END IF;
  IF G_edit_state = 2 AND i_edit_action = 2 AND (l_owner <> G_version_owner OR l_name <> G_version_name) THEN
    RETURN -20503, 'Cannot stop edit on ' || i_version_name || ' while version ' || G_version_owner || '.' ||
        G_version_name || ' is the current edit version.';
  END IF;
  LET l_status = NULL;
  SELECT version_id, state_id, status INTO l_version_id, l_state_id, l_status
    FROM vyr.versions WHERE owner = l_owner AND name = l_name;
  IF l_status IS NULL THEN
    RETURN -20126, 'Version ( ' || i_version_name || ' ) does not exist.';
  END IF;
  IF MOD(l_status, 4) <> 1 AND l_owner <> USER AND USER <> C_vyr_dba THEN
    RETURN -20025, 'Insufficient access to version ( ' || i_version_name || ' ) .';
  END IF;
  IF i_edit_action = 1 THEN
    LET ret_code = vyr.insert_state_lock (G_connection_id, l_state_id, 'Y', 'S');
    IF ret_code <> 0 THEN
      RETURN ret_code, 'Error ( ' || ret_code || ' ) inserting state lock.';
    END IF;
    LET l_locked = 1;
  END IF;
  LET l_lineage_name = NULL;
  SELECT closing_time, lineage_name INTO l_closing_time, l_lineage_name FROM vyr.states WHERE state_id = l_state_id;
  IF l_lineage_name IS NULL THEN
    IF l_locked = 1 THEN
      LET l_found = vyr.delete_state_lock (G_connection_id, l_state_id, 'Y');
    END IF;
    RETURN -20172, 'State ( ' || l_state_id || ' ) does not exist.';
  END IF;
  IF i_edit_action = 2 THEN
    CALL vyr.close_state (l_state_id) RETURNING ret_code, err_msg;
    IF ret_code <> 0 THEN
      RETURN ret_code, err_msg;
    END IF;
    CALL vyr.ins_last_lineage_mod (l_lineage_name, CURRENT YEAR TO SECOND);
    LET ret_code = vyr.delete_state_lock (G_connection_id, l_state_id, 'Y');
    IF ret_code <> 0 THEN
      RETURN ret_code, 'Error ( ' || ret_code || ' ) deleting state lock.';
    END IF;
    DELETE FROM vyr.state_locks WHERE vyr_id = G_connection_id AND lock_type = 'M';
    LET G_edit_state = 1;
    RETURN 0, NULL;
  END IF;
  IF l_closing_time IS NULL THEN
    LET l_found = vyr.delete_state_lock (G_connection_id, l_state_id, 'Y');
    RETURN -20176, 'State ( ' || l_state_id || ' ) is not closed.';
  END IF;
  CALL vyr.insert_state (l_state_id, l_lineage_name, 1, G_connection_id)
    RETURNING ret_code, err_msg, l_new_state_id, l_new_lineage, l_created;
  IF ret_code <> 0 THEN
    LET l_found = vyr.delete_state_lock (G_connection_id, l_state_id, 'Y');
    RETURN ret_code, err_msg;
  END IF;
  LET ret_code = vyr.delete_state_lock (G_connection_id, l_state_id, 'Y');
  LET l_locked = 0;
  IF ret_code <> 0 THEN
    RETURN ret_code, 'Error ( ' || ret_code || ' ) deleting state lock.';
  END IF;
  CALL vyr.change_version_state (i_version_name, l_state_id, l_new_state_id) RETURNING ret_code, err_msg;
  IF ret_code <> 0 THEN
    RETURN ret_code, err_msg;
  END IF;
  LET ret_code = vyr.insert_state_lock (G_connection_id, l_new_state_id, 'Y', 'E');
  IF ret_code <> 0 THEN
    RETURN ret_code, 'Error ( ' || ret_code || ' ) inserting state lock.';
  END IF;
  CALL vyr.set_current_version (i_version_name) RETURNING ret_code, err_msg;
  IF ret_code <> 0 THEN
    RETURN ret_code, err_msg;
  END IF;
  LET G_version_owner = l_owner;
  LET G_version_name = l_name;
  LET G_edit_state = 2;
  LET G_edit_mode_default = 'f';
  RETURN 0, NULL;
END FUNCTION;
