CREATE PROCEDURE VYR.edit_version (
  IN I_VERSION_NAME VARCHAR(128),
  IN I_EDIT_ACTION INTEGER,
  OUT O_MSGCODE INTEGER,
  OUT O_MESSAGE VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_step INTEGER DEFAULT 0;
  DECLARE v_substep CHAR(1) DEFAULT ' ';
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_rows INTEGER DEFAULT 0;
  DECLARE v_user VARCHAR(128);
  DECLARE v_owner VARCHAR(128);
  DECLARE v_name VARCHAR(128);
  DECLARE v_full VARCHAR(257);
  DECLARE v_version_id INTEGER;
  DECLARE v_state_id BIGINT;
  DECLARE v_access INTEGER;
  DECLARE v_closing TIMESTAMP;
  DECLARE v_closed TIMESTAMP;
  DECLARE v_lineage BIGINT;
  DECLARE v_now TIMESTAMP;
  DECLARE v_new_state BIGINT;
  DECLARE v_new_lineage BIGINT;
  DECLARE v_new_time VARCHAR(26);
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_rows = 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      SET O_MSGCODE = -20051;
      SET O_MESSAGE = CASE v_step
                        WHEN 0 THEN 'VYR unexpected error happened. Failed to get current user.'
                        WHEN 1 THEN 'Failed to access NEXTVAL for SEQUENCE VYR.CONNECTION_ID_GENERATOR. SQLCODE = ' || RTRIM(CHAR(v_code))
                        WHEN 2 THEN '(1) VYR unexpected error happened. SQLCODE = ' || RTRIM(CHAR(v_code))
                        ELSE '(2) VYR unexpected error happened. SQLCODE = ' || RTRIM(CHAR(v_code)) || ', SQLSTATE = ' || v_state ||
                             ', SUBSTEP = ' || v_substep END;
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
  IF I_VERSION_NAME IS NULL OR LENGTH(RTRIM(I_VERSION_NAME)) = 0 THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Version name cannot be NULL, blank, or an empty string.';
    RETURN -1;
  END IF;
  IF I_EDIT_ACTION IS NULL THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Edit action parameter may not be null.';
    RETURN -1;
  END IF;
  IF I_EDIT_ACTION NOT IN (1, 2) THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Edit action parameter value ( ' || RTRIM(CHAR(I_EDIT_ACTION)) || ' ) is not valid.';
    RETURN -1;
  END IF;
  CALL VYR.S_vyr_parse_version_name(I_VERSION_NAME, v_owner, v_name);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    SET O_MSGCODE = -20171;
    SET O_MESSAGE = 'Invalid version name ( ' || I_VERSION_NAME || ').';
    RETURN -1;
  END IF;
  SET v_owner = UPPER(v_owner);
  SET v_full = v_owner || '.' || v_name;
  IF v_owner = 'VYR' AND UPPER(v_name) = 'DEFAULT' THEN
    SET O_MSGCODE = -20500;
    SET O_MESSAGE = 'Cannot edit the DEFAULT version in STANDARD transaction mode.';
    RETURN -1;
  END IF;
  IF VYR.G_EDIT_STATE = 2 AND (VYR.G_VERSION_OWNER <> v_owner OR VYR.G_VERSION_NAME <> v_name) THEN
    IF I_EDIT_ACTION = 1 THEN
      SET O_MSGCODE = -20501;
      SET O_MESSAGE = 'Cannot start edit on a new version with an open edit session to another version.';
    ELSE
      SET O_MSGCODE = -20503;
      SET O_MESSAGE = 'Cannot stop edit on ' || I_VERSION_NAME || ' while version ' || VYR.G_VERSION_OWNER || '.' ||
                      VYR.G_VERSION_NAME || ' is the current edit version.';
    END IF;
    RETURN -1;
  END IF;
  -- Opening the version already being edited changes nothing.
  IF VYR.G_EDIT_STATE = 2 AND I_EDIT_ACTION = 1 THEN
    RETURN -1;
  END IF;
  SET v_version_id = NULL;
  SELECT VERSION_ID, STATE_ID, STATUS INTO v_version_id, v_state_id, v_access
    FROM VYR.VERSIONS WHERE OWNER = v_owner AND NAME = v_name;
  IF v_version_id IS NULL THEN
    SET O_MSGCODE = -20126;
    SET O_MESSAGE = 'Version ' || I_VERSION_NAME || ' not found.';
    RETURN -1;
  END IF;
  SET v_step = 3;
  SET v_substep = 'A';
  SET v_lineage = NULL;
  SELECT CLOSING_TIME, LINEAGE_NAME INTO v_closing, v_lineage FROM VYR.STATES WHERE STATE_ID = v_state_id;
  IF v_lineage IS NULL THEN
    SET O_MSGCODE = -20172;
    SET O_MESSAGE = 'State ' || RTRIM(CHAR(v_state_id)) || ' from version ' || I_VERSION_NAME || ' not found.';
    RETURN -1;
  END IF;
  SET v_substep = 'B';
  IF v_access <> 1 AND v_user <> 'VYR' AND v_user <> v_owner THEN
    SET O_MSGCODE = -20025;
    SET O_MESSAGE = 'Insufficient access to version ' || I_VERSION_NAME;
    RETURN -1;
  END IF;
  IF I_EDIT_ACTION = 1 THEN
    SET v_substep = 'C';
    CALL VYR.S_vyr_add_statelock(VYR.G_CONNECTION_ID, v_state_id, 'Y', 'S', O_MSGCODE, O_MESSAGE);
    IF O_MSGCODE <> 0 THEN
      RETURN -1;
    END IF;
    SET v_substep = 'D';
  ELSE
    SET v_substep = 'H';
  END IF;
  SET v_now = CURRENT TIMESTAMP;
  IF I_EDIT_ACTION = 2 THEN
    -- The caller's edits are kept before the state closes.
    COMMIT;
    SET v_substep = 'E';
    CALL VYR.S_vyr_close_state(v_state_id, v_closed, O_MSGCODE, O_MESSAGE);
    IF O_MSGCODE <> 0 THEN
      RETURN -1;
    END IF;
    SET v_substep = 'F';
    CALL VYR.S_vyr_ins_lastlnmod(v_lineage, CHAR(v_now), O_MSGCODE, O_MESSAGE);
    IF O_MSGCODE <> 0 THEN
      RETURN -1;
    END IF;
    SET v_substep = 'G';
    CALL VYR.S_delete_state_lock(VYR.G_CONNECTION_ID, v_state_id, 'Y', 0, O_MSGCODE, O_MESSAGE);
    IF O_MSGCODE <> 0 THEN
      RETURN -1;
    END IF;
    DELETE FROM VYR.STATE_LOCKS WHERE VYR_ID = VYR.G_CONNECTION_ID AND LOCK_TYPE = 'M';
    SET VYR.G_EDIT_STATE = 1;
    -- The internal routines commit nothing: the close, its stamp and the released locks
    -- are kept here as one unit.
    COMMIT;
  ELSE
    SET v_substep = 'I';
    IF v_closing IS NULL THEN
      SET O_MSGCODE = -20176;
      SET O_MESSAGE = 'State ' || RTRIM(CHAR(v_state_id)) || ' from version ' || I_VERSION_NAME || ' is not closed.';
      RETURN -1;
    END IF;
    SET v_substep = 'J';
    CALL VYR.S_vyr_insert_state(v_state_id, v_lineage, 1, 1, VYR.G_CONNECTION_ID, 'M', 'Y', v_new_state, v_new_lineage,
                                v_new_time, O_MSGCODE, O_MESSAGE);
    IF O_MSGCODE <> 0 THEN
      SET O_MESSAGE = 'Failed to insert a new state.';
      RETURN -1;
    END IF;
    SET v_substep = 'K';
    CALL VYR.S_vyr_ins_lastlnmod(v_new_lineage, CHAR(v_now), O_MSGCODE, O_MESSAGE);
    IF O_MSGCODE <> 0 THEN
      RETURN -1;
    END IF;
    SET v_substep = 'L';
    CALL VYR.S_delete_state_lock(VYR.G_CONNECTION_ID, v_state_id, 'Y', 0, O_MSGCODE, O_MESSAGE);
    IF O_MSGCODE <> 0 THEN
      RETURN -1;
    END IF;
    SET v_substep = 'M';
    CALL VYR.S_vyr_change_v_state(v_full, v_state_id, v_new_state, O_MSGCODE, O_MESSAGE);
    IF O_MSGCODE <> 0 THEN
      RETURN -1;
    END IF;
    SET v_substep = 'N';
    CALL VYR.S_vyr_add_statelock(VYR.G_CONNECTION_ID, v_new_state, 'Y', 'E', O_MSGCODE, O_MESSAGE);
    IF O_MSGCODE <> 0 THEN
      RETURN -1;
    END IF;
    SET v_substep = 'O';
    CALL VYR.SetCurrentVersion(v_full, O_MSGCODE, O_MESSAGE);
    IF O_MSGCODE <> 0 THEN
      RETURN -1;
    END IF;
    SET VYR.G_VERSION_OWNER = v_owner;
    SET VYR.G_VERSION_NAME = v_name;
    SET VYR.G_EDIT_STATE = 2;
    SET VYR.G_EDIT_MODE_DEFAULT = 0;
    COMMIT;
  END IF;
  SET O_MSGCODE = 0;
  SET O_MESSAGE = 'Procedure successfully completed.';
  RETURN 0;
END P1
