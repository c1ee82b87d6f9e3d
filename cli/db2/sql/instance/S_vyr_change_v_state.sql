CREATE PROCEDURE VYR.S_vyr_change_v_state (
  IN I_VERSION_NAME VARCHAR(255),
  IN I_OLD_STATE_ID BIGINT,
  IN I_NEW_STATE_ID BIGINT,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_rows INTEGER DEFAULT 0;
  DECLARE v_step INTEGER DEFAULT 1;
  DECLARE v_owner VARCHAR(128);
  DECLARE v_name VARCHAR(128);
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_rows = 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      IF v_state IN ('42501', '42502') THEN
        SET O_MSGCODE = -20025;
        SET O_RESERVED = CASE WHEN v_step = 1 THEN 'No update permission on VYR.VERSIONS'
                              ELSE 'No select permission on VYR.VERSIONS' END;
      ELSE
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Unexpected error happened, failed to update version';
      END IF;
      RETURN 0;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  IF I_VERSION_NAME IS NULL OR LENGTH(RTRIM(I_VERSION_NAME)) = 0 THEN
    SET O_MSGCODE = -20171;
    SET O_RESERVED = 'Invalid version name';
    RETURN 0;
  END IF;
  CALL VYR.S_vyr_parse_version_name(I_VERSION_NAME, v_owner, v_name);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    SET O_MSGCODE = -20171;
    SET O_RESERVED = 'Invalid version name ( ' || RTRIM(I_VERSION_NAME) || ' ).';
    RETURN 0;
  END IF;
  -- No owner test here: the server has checked the caller's change access (a public
  -- version is moved by others), and the default version's branch moves it for every
  -- user; the move is a compare and set from the state the caller saw.
  UPDATE VYR.VERSIONS SET STATE_ID = I_NEW_STATE_ID
   WHERE OWNER = UPPER(v_owner) AND NAME = v_name AND STATE_ID = I_OLD_STATE_ID;
  GET DIAGNOSTICS v_rows = ROW_COUNT;
  IF v_rows = 0 THEN
    SET v_step = 2;
    SELECT COUNT(*) INTO v_rows FROM VYR.VERSIONS WHERE OWNER = UPPER(v_owner) AND NAME = v_name;
    IF v_rows = 0 THEN
      SET O_MSGCODE = -20126;
      SET O_RESERVED = 'Version not found';
    ELSE
      SET O_MSGCODE = -20174;
      SET O_RESERVED = 'Version ' || v_name || ' is no longer state ' || CHAR(I_OLD_STATE_ID);
    END IF;
    RETURN 0;
  END IF;
  RETURN 0;
END P1
