CREATE PROCEDURE VYR.create_version (
  IN I_PARENT_VERSION_NAME VARCHAR(128),
  IN I_NEW_VERSION_NAME VARCHAR(128),
  IN I_NAME_RULE INTEGER,
  IN I_ACCESS INTEGER,
  IN I_DESCRIPTION VARCHAR(64),
  OUT O_MSGCODE INTEGER,
  OUT O_MESSAGE VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_step INTEGER DEFAULT 0;
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_rows INTEGER DEFAULT 0;
  DECLARE v_user VARCHAR(128);
  DECLARE v_owner VARCHAR(128);
  DECLARE v_name VARCHAR(128);
  DECLARE v_parent_owner VARCHAR(128);
  DECLARE v_parent_name VARCHAR(128);
  DECLARE v_parent_id INTEGER;
  DECLARE v_parent_state BIGINT;
  DECLARE v_parent_access INTEGER;
  DECLARE v_version_id INTEGER;
  DECLARE v_stored VARCHAR(128);
  DECLARE v_unlock_code INTEGER DEFAULT 0;
  DECLARE v_unlock_message VARCHAR(1024);
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_rows = 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET v_code = SQLCODE;
      SET O_MSGCODE = -20051;
      SET O_MESSAGE = CASE v_step
                        WHEN 1 THEN 'Failed to access NEXTVAL for SEQUENCE VYR.CONNECTION_ID_GENERATOR. SQLCODE = ' || RTRIM(CHAR(v_code))
                        WHEN 4 THEN 'Failed to access NEXTVAL for SEQUENCE VYR.VERSION_ID_GENERATOR. SQLCODE = ' || RTRIM(CHAR(v_code))
                        WHEN 0 THEN 'Unexpected error happened. Failed to get current user.'
                        ELSE 'Unexpected error happened. SQLCODE = ' || RTRIM(CHAR(v_code)) END;
      RETURN -1;
    END;
  SET O_MSGCODE = 0;
  SET O_MESSAGE = NULL;
  SET v_user = UPPER(RTRIM(USER));
  SET v_step = 1;
  IF VYR.G_CONNECTION_ID IS NULL THEN
    SET VYR.G_CONNECTION_ID = NEXT VALUE FOR VYR.CONNECTION_ID_GENERATOR;
  END IF;
  SET v_step = 2;
  IF I_PARENT_VERSION_NAME IS NULL OR LENGTH(RTRIM(I_PARENT_VERSION_NAME)) = 0 THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Parent version name cannot be NULL, blank, or an empty string.';
    RETURN -1;
  END IF;
  IF I_NEW_VERSION_NAME IS NULL OR LENGTH(RTRIM(I_NEW_VERSION_NAME)) = 0 THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'New version name cannot be NULL, blank, or an empty string.';
    RETURN -1;
  END IF;
  CALL VYR.S_vyr_parse_version_name(I_NEW_VERSION_NAME, v_owner, v_name);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    SET O_MSGCODE = -20171;
    SET O_MESSAGE = 'Invalid version name ( ' || I_NEW_VERSION_NAME || ' ).';
    RETURN -1;
  END IF;
  SET v_owner = UPPER(v_owner);
  IF v_owner <> v_user THEN
    SET O_MSGCODE = -20171;
    SET O_MESSAGE = 'The new version must be in the current users schema.';
    RETURN -1;
  END IF;
  IF I_NAME_RULE IS NULL THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Name rule value cannot be NULL.';
    RETURN -1;
  END IF;
  IF I_NAME_RULE < 1 OR I_NAME_RULE > 2 THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Name rule value ( ' || RTRIM(CHAR(I_NAME_RULE)) || ' ) is not valid.';
    RETURN -1;
  END IF;
  IF I_ACCESS IS NULL THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Access type value cannot be NULL.';
    RETURN -1;
  END IF;
  IF I_ACCESS < 0 OR I_ACCESS > 2 THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Access type value ( ' || RTRIM(CHAR(I_ACCESS)) || ' ) is not valid.';
    RETURN -1;
  END IF;
  CALL VYR.S_vyr_parse_version_name(I_PARENT_VERSION_NAME, v_parent_owner, v_parent_name);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    SET O_MSGCODE = -20171;
    SET O_MESSAGE = 'Invalid version name ( ' || I_PARENT_VERSION_NAME || ' ).';
    RETURN -1;
  END IF;
  SET v_parent_owner = UPPER(v_parent_owner);
  SET v_parent_id = NULL;
  SELECT VERSION_ID, STATE_ID, STATUS INTO v_parent_id, v_parent_state, v_parent_access
    FROM VYR.VERSIONS WHERE OWNER = v_parent_owner AND NAME = v_parent_name;
  IF v_parent_id IS NULL THEN
    SET O_MSGCODE = -20126;
    SET O_MESSAGE = 'Parent version ( ' || v_parent_owner || '.' || v_parent_name || ' ) does not exist.';
    RETURN -1;
  END IF;
  IF v_parent_access = 0 AND v_user <> 'VYR' AND v_user <> v_parent_owner THEN
    SET O_MSGCODE = -20025;
    SET O_MESSAGE = 'Insufficient access to version ( ' || I_PARENT_VERSION_NAME || ' )';
    RETURN -1;
  END IF;
  -- A shared lock of the connection keeps the parent's state from being deleted under it.
  CALL VYR.S_vyr_add_statelock(VYR.G_CONNECTION_ID, v_parent_state, 'Y', 'S', O_MSGCODE, O_MESSAGE);
  IF O_MSGCODE <> 0 THEN
    RETURN -1;
  END IF;
  SET v_step = 3;
  SELECT COUNT(*) INTO v_rows FROM VYR.STATES WHERE STATE_ID = v_parent_state;
  IF v_rows = 0 THEN
    SET O_MSGCODE = -20172;
    SET O_MESSAGE = 'State ( ' || RTRIM(CHAR(v_parent_state)) || ' ) does not exist.';
    CALL VYR.S_delete_state_lock(VYR.G_CONNECTION_ID, v_parent_state, 'Y', 0, v_unlock_code, v_unlock_message);
    RETURN -1;
  END IF;
  SET v_step = 4;
  SET v_version_id = NEXT VALUE FOR VYR.VERSION_ID_GENERATOR;
  SET v_step = 5;
  CALL VYR.vyr_insert_version(v_name, v_owner, I_ACCESS, v_version_id, v_parent_state, I_DESCRIPTION, v_parent_name,
                              v_parent_owner, v_parent_id, I_NAME_RULE, v_stored, O_MSGCODE, O_MESSAGE);
  IF O_MSGCODE <> 0 THEN
    CALL VYR.S_delete_state_lock(VYR.G_CONNECTION_ID, v_parent_state, 'Y', 0, v_unlock_code, v_unlock_message);
    RETURN -1;
  END IF;
  CALL VYR.S_delete_state_lock(VYR.G_CONNECTION_ID, v_parent_state, 'Y', 0, O_MSGCODE, O_MESSAGE);
  IF O_MSGCODE <> 0 THEN
    RETURN -1;
  END IF;
  -- The new version and the released lock in one commit.
  COMMIT;
  SET O_MSGCODE = 0;
  SET O_MESSAGE = 'Procedure successfully completed. Version ' || RTRIM(v_stored) || ' created.';
  RETURN 0;
END P1
