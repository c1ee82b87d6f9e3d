CREATE PROCEDURE VYR.SetCurrentVersion (
  IN I_VERSION_NAME VARCHAR(128),
  OUT O_MSGCODE INTEGER,
  OUT O_MESSAGE VARCHAR(132))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_owner VARCHAR(128);
  DECLARE v_name VARCHAR(128);
  DECLARE v_state_id BIGINT;
  DECLARE v_access INTEGER;
  DECLARE v_mine INTEGER DEFAULT 0;
  DECLARE EXIT HANDLER FOR NOT FOUND
    BEGIN
      SET O_MSGCODE = -20126;
      SET O_MESSAGE = 'Version ' || v_owner || '.' || v_name || ' does not exist.';
      RETURN -1;
    END;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET v_code = SQLCODE;
      SET O_MSGCODE = v_code;
      SET O_MESSAGE = 'Error ( ' || RTRIM(CHAR(v_code)) || ' ) in SETCURRENTVERSION routine.';
      RETURN -1;
    END;
  SET O_MSGCODE = 0;
  SET O_MESSAGE = NULL;
  IF I_VERSION_NAME IS NULL OR LENGTH(RTRIM(I_VERSION_NAME)) = 0 THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Version name cannot be NULL, blank, or an empty string.';
    RETURN -1;
  END IF;
  CALL VYR.S_vyr_parse_version_name(I_VERSION_NAME, v_owner, v_name);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    SET O_MSGCODE = -20171;
    SET O_MESSAGE = 'Invalid version name ( ' || I_VERSION_NAME || ' ).';
    RETURN -1;
  END IF;
  -- Owners are kept in upper case, as every other routine compares them.
  SET v_owner = UPPER(v_owner);
  IF VYR.G_EDIT_STATE = 2 AND (VYR.G_VERSION_OWNER <> v_owner OR VYR.G_VERSION_NAME <> v_name) THEN
    SET O_MSGCODE = -20502;
    SET O_MESSAGE = 'Cannot set version with an open transaction to another version';
    RETURN -1;
  END IF;
  SELECT STATE_ID, STATUS INTO v_state_id, v_access FROM VYR.VERSIONS WHERE OWNER = v_owner AND NAME = v_name;
  SET v_mine = CASE WHEN UPPER(RTRIM(USER)) IN ('VYR', v_owner) THEN 1 ELSE 0 END;
  IF MOD(v_access, 4) = 0 THEN
    IF v_mine = 0 THEN
      SET O_MSGCODE = -20025;
      SET O_MESSAGE = 'Not owner of version ( ' || v_name || ' ) .';
      RETURN -1;
    END IF;
    SET VYR.G_PROTECTED = 0;
  ELSEIF MOD(v_access, 4) = 2 THEN
    SET VYR.G_PROTECTED = CASE WHEN v_mine = 1 THEN 0 ELSE 1 END;
  ELSE
    SET VYR.G_PROTECTED = 0;
  END IF;
  SET VYR.G_CURRENT_STATE_ID = v_state_id;
  SET VYR.G_DEFAULT_VERSION_SET = CASE WHEN v_owner = 'VYR' AND UPPER(v_name) = 'DEFAULT' THEN 1 ELSE 0 END;
  SET VYR.G_EDIT_MODE_DEFAULT = VYR.G_DEFAULT_VERSION_SET;
  SET VYR.G_VERSION_OWNER = v_owner;
  SET VYR.G_VERSION_NAME = v_name;
  SET O_MESSAGE = 'Procedure successfully completed. Version set to state ' || RTRIM(CHAR(v_state_id)) || '.';
  RETURN 0;
END P1
