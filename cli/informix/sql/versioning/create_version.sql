-- A version of the user's on its parent's state, the parent's state held by a shared lock
-- of the session's while the row is written; every path out removes that lock.
CREATE FUNCTION {routine} (i_parent_version_name VARCHAR(128), i_new_version_name VARCHAR(128), i_name_rule INTEGER,
    i_access INTEGER, i_description VARCHAR(64))
  RETURNING INTEGER, VARCHAR(255), CHAR(128);
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE GLOBAL G_connection_id INTEGER DEFAULT NULL;
  DEFINE ret_code INTEGER;
  DEFINE err_msg VARCHAR(255);
  DEFINE l_locked INTEGER;
  DEFINE l_parent_owner VARCHAR(128);
  DEFINE l_parent_name VARCHAR(128);
  DEFINE l_new_owner VARCHAR(128);
  DEFINE l_new_name VARCHAR(128);
  DEFINE l_final_name VARCHAR(128);
  DEFINE l_parent_version_id INTEGER;
  DEFINE l_parent_state_id BIGINT;
  DEFINE l_parent_status INTEGER;
  DEFINE l_version_id INTEGER;
  DEFINE l_state_found INTEGER;
  ON EXCEPTION SET ret_code
    IF l_locked = 1 THEN
      LET l_state_found = vyr.delete_state_lock (G_connection_id, l_parent_state_id, 'Y');
    END IF;
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in VERSIONS_DEF_CREATE routine.', NULL;
  END EXCEPTION;
  LET l_locked = 0;
  IF G_connection_id IS NULL THEN
    SELECT vyr.connection_id_generator.NEXTVAL INTO G_connection_id FROM vyr.version;
  END IF;
  IF i_parent_version_name IS NULL THEN
    RETURN -20066, 'Parent version name value cannot be NULL.', NULL;
  END IF;
  IF i_new_version_name IS NULL THEN
    RETURN -20066, 'New version name value cannot be NULL.', NULL;
  END IF;
  CALL parse_owner_version (i_new_version_name) RETURNING ret_code, err_msg, l_new_owner, l_new_name;
  IF ret_code <> 0 THEN
    RETURN ret_code, err_msg, NULL;
  END IF;
  IF l_new_owner <> USER THEN
    RETURN -20171, 'The new version must be in the current users schema.', NULL;
  END IF;
  IF i_name_rule IS NULL THEN
    RETURN -20066, 'Name rule value cannot be NULL.', NULL;
  END IF;
  IF i_name_rule < 1 OR i_name_rule > 2 THEN
    RETURN -20066, 'Name rule value ( ' || i_name_rule || ' ) is not valid.', NULL;
  END IF;
  IF i_access IS NULL THEN
    RETURN -20066, 'Access type value cannot be NULL.', NULL;
  END IF;
  IF i_access < 0 OR i_access > 2 THEN
    RETURN -20066, 'Access type value ( ' || i_access || ' ) is not valid.', NULL;
  END IF;
  CALL parse_owner_version (i_parent_version_name) RETURNING ret_code, err_msg, l_parent_owner, l_parent_name;
  IF ret_code <> 0 THEN
    RETURN ret_code, err_msg, NULL;
  END IF;
  LET l_parent_status = NULL;
  SELECT version_id, state_id, status INTO l_parent_version_id, l_parent_state_id, l_parent_status
    FROM vyr.versions WHERE owner = l_parent_owner AND name = l_parent_name;
  IF l_parent_status IS NULL THEN
    RETURN -20126, 'Parent version ( ' || l_parent_owner || '.' || l_parent_name || ' ) does not exist.', NULL;
  END IF;
  IF MOD(l_parent_status, 4) = 0 AND l_parent_owner <> USER AND USER <> C_vyr_dba THEN
    RETURN -20025, 'Insufficient access to version ( ' || i_parent_version_name || ' ) .', NULL;
  END IF;
  LET ret_code = vyr.insert_state_lock (G_connection_id, l_parent_state_id, 'Y', 'S');
  IF ret_code <> 0 THEN
    RETURN ret_code, 'Error ( ' || ret_code || ' ) inserting state lock.', NULL;
  END IF;
  LET l_locked = 1;
  SELECT COUNT(*) INTO l_state_found FROM vyr.states WHERE state_id = l_parent_state_id;
  IF l_state_found = 0 THEN
    LET l_state_found = vyr.delete_state_lock (G_connection_id, l_parent_state_id, 'Y');
    RETURN -20172, 'State ( ' || l_parent_state_id || ' ) does not exist.', NULL;
  END IF;
  SELECT vyr.version_id_generator.NEXTVAL INTO l_version_id FROM vyr.version;
  CALL vyr.insert_version (l_new_name, l_new_owner, i_access, l_version_id, l_parent_state_id, i_description,
      l_parent_name, l_parent_owner, l_parent_version_id, i_name_rule) RETURNING ret_code, err_msg, l_final_name;
  IF ret_code <> 0 THEN
    LET l_state_found = vyr.delete_state_lock (G_connection_id, l_parent_state_id, 'Y');
    RETURN ret_code, err_msg, NULL;
  END IF;
  LET ret_code = vyr.delete_state_lock (G_connection_id, l_parent_state_id, 'Y');
  LET l_locked = 0;
  IF ret_code <> 0 THEN
    RETURN ret_code, 'Error ( ' || ret_code || ' ) deleting state lock.', NULL;
  END IF;
  RETURN 0, NULL, l_final_name;
END FUNCTION;
