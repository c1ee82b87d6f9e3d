-- A version moved from the state the caller saw to a new one, by its owner, the admin, or
-- anyone for a public version: -20174 when it moved meanwhile.
CREATE FUNCTION {routine} (i_version_name VARCHAR(255), i_old_state_id BIGINT, i_new_state_id BIGINT)
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE ret_code INTEGER;
  DEFINE l_database VARCHAR(128);
  DEFINE l_owner VARCHAR(128);
  DEFINE l_name VARCHAR(128);
  DEFINE l_status INTEGER;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in VERSIONS_DEF_CHANGE_STATE routine.';
  END EXCEPTION;
  CALL L_version_parse_name (i_version_name) RETURNING l_database, l_owner, l_name;
  LET l_status = NULL;
  SELECT status INTO l_status FROM vyr.versions WHERE owner = l_owner AND name = l_name;
  IF l_status IS NULL THEN
    RETURN -20126, 'Version ( ' || i_version_name || ' ) does not exist.';
  END IF;
  IF USER <> l_owner AND USER <> C_vyr_dba AND MOD(l_status, 4) <> 1 THEN
    RETURN -20025, 'Not owner of version ( ' || i_version_name || ' ) .';
  END IF;
  UPDATE vyr.versions SET state_id = i_new_state_id
    WHERE owner = l_owner AND name = l_name AND state_id = i_old_state_id;
  IF DBINFO('sqlca.sqlerrd2') = 0 THEN
    RETURN -20174, 'Version ( ' || i_version_name || ' ) is no longer state ( ' || i_old_state_id || ' ) . ';
  END IF;
  RETURN 0, NULL;
END FUNCTION;
