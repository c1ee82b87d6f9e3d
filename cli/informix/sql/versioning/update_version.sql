-- A version's status and description, by its owner or the admin.
CREATE FUNCTION {routine} (i_name VARCHAR(64), i_owner VARCHAR(32), i_status INTEGER, i_state_id BIGINT,
    i_description VARCHAR(65), i_parent_name VARCHAR(64), i_parent_owner VARCHAR(32),
    i_creation_time DATETIME YEAR TO SECOND, i_version_id INTEGER, i_parent_version_id INTEGER)
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE ret_code INTEGER;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in VERSIONS_DEF_UPDATE routine.';
  END EXCEPTION;
  IF USER <> i_owner AND USER <> C_vyr_dba THEN
    RETURN -20025, 'Not owner of version ( ' || i_owner || '.' || i_name || ' ) .';
  END IF;
  UPDATE vyr.versions SET status = i_status, description = i_description WHERE owner = i_owner AND name = i_name;
  IF DBINFO('sqlca.sqlerrd2') = 0 THEN
    RETURN -20126, 'Version ( ' || i_owner || '.' || i_name || ' ) does not exist.';
  END IF;
  RETURN 0, NULL;
END FUNCTION;
