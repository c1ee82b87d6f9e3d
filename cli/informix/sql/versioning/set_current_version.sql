-- The session's current version and state: a private version only for its owner or the
-- admin; a protected one of another user marks the session protected. Refused while an
-- edit session is open on another version.
CREATE FUNCTION {routine} (i_version_name VARCHAR(128))
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE GLOBAL C_default_version VARCHAR(32) DEFAULT 'DEFAULT';
  DEFINE GLOBAL G_current_state_id BIGINT DEFAULT NULL;
  DEFINE GLOBAL G_protected BOOLEAN DEFAULT 'f';
  DEFINE GLOBAL G_default_version_set BOOLEAN DEFAULT 'f';
  DEFINE GLOBAL G_edit_mode_default BOOLEAN DEFAULT 't';
  DEFINE GLOBAL G_version_owner VARCHAR(32) DEFAULT 'vyr';
  DEFINE GLOBAL G_version_name VARCHAR(64) DEFAULT 'DEFAULT';
  DEFINE GLOBAL G_edit_state INTEGER DEFAULT 1;
  DEFINE ret_code INTEGER;
  DEFINE err_msg VARCHAR(255);
  DEFINE l_owner VARCHAR(128);
  DEFINE l_name VARCHAR(128);
  DEFINE l_state_id BIGINT;
  DEFINE l_status INTEGER;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in VERSIONS_DEF_SET_CURRENT routine.';
  END EXCEPTION;
  IF i_version_name IS NULL THEN
    RETURN -20066, 'Version name cannot be NULL.';
  END IF;
  CALL parse_owner_version (i_version_name) RETURNING ret_code, err_msg, l_owner, l_name;
  IF ret_code <> 0 THEN
    RETURN ret_code, err_msg;
  END IF;
  IF G_edit_state = 2 AND (l_owner <> G_version_owner OR l_name <> G_version_name) THEN
    RETURN -20502, 'Cannot set version with an open ' || 'transaction to another version';
  END IF;
  LET l_status = NULL;
  SELECT state_id, status INTO l_state_id, l_status FROM vyr.versions WHERE owner = l_owner AND name = l_name;
  IF l_status IS NULL THEN
    RETURN -20126, 'Version ( ' || i_version_name || ' ) does not exist.';
  END IF;
  IF MOD(l_status, 4) = 0 AND USER <> C_vyr_dba AND USER <> l_owner THEN
    RETURN -20025, 'Not owner of version ( ' || i_version_name || ' ) .';
  END IF;
  IF MOD(l_status, 4) = 2 AND USER <> C_vyr_dba AND USER <> l_owner THEN
    LET G_protected = 't';
  ELSE
    LET G_protected = 'f';
  END IF;
  LET G_current_state_id = l_state_id;
  IF l_owner = C_vyr_dba AND l_name = C_default_version THEN
    LET G_default_version_set = 't';
    LET G_edit_mode_default = 't';
  ELSE
    LET G_default_version_set = 'f';
    LET G_edit_mode_default = 'f';
  END IF;
  LET G_version_owner = l_owner;
  LET G_version_name = l_name;
  RETURN 0, NULL;
END FUNCTION;
