CREATE PROCEDURE VYR.vyr_delete_version (
  IN I_VERSION_NAME VARCHAR(128),
  OUT O_MSGCODE INTEGER,
  OUT O_MESSAGE VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_rows INTEGER DEFAULT 0;
  DECLARE v_exists CHAR(1);
  DECLARE v_owner VARCHAR(128);
  DECLARE v_name VARCHAR(128);
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_rows = 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      SET O_MSGCODE = CASE WHEN v_state IN ('42501', '42502') THEN -20025 ELSE v_code END;
      SET O_MESSAGE = 'Not owner of the version';
      RETURN -1;
    END;
  SET O_MSGCODE = 0;
  SET O_MESSAGE = NULL;
  IF I_VERSION_NAME IS NULL OR LENGTH(RTRIM(I_VERSION_NAME)) = 0 THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Version name cannot be NULL.';
    RETURN -1;
  END IF;
  CALL VYR.S_vyr_version_can_be_modified(I_VERSION_NAME, v_exists, O_MSGCODE, O_MESSAGE);
  IF v_exists <> 't' THEN
    RETURN -1;
  END IF;
  CALL VYR.S_vyr_parse_version_name(I_VERSION_NAME, v_owner, v_name);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    SET O_MSGCODE = -20171;
    SET O_MESSAGE = '(vyr_delete_version) Invalid version name ( ' || RTRIM(I_VERSION_NAME) || ' ).';
    RETURN -1;
  END IF;
  SET v_owner = UPPER(v_owner);
  IF VYR.G_VERSION_NAME = v_name AND VYR.G_VERSION_OWNER = v_owner THEN
    SET O_MSGCODE = -20553;
    SET O_MESSAGE = 'Version cannot be deleted as it is in use.';
    RETURN 0;
  END IF;
  SELECT COUNT(*) INTO v_rows FROM VYR.VERSIONS WHERE PARENT_NAME = v_name AND UPPER(PARENT_OWNER) = v_owner;
  IF v_rows > 0 THEN
    SET O_MSGCODE = -20175;
    SET O_MESSAGE = 'Version can not be deleted as it has children';
    RETURN -1;
  END IF;
  DELETE FROM VYR.VERSIONS WHERE NAME = v_name AND OWNER = v_owner;
  GET DIAGNOSTICS v_rows = ROW_COUNT;
  IF v_rows = 0 THEN
    SET O_MSGCODE = -20126;
    SET O_MESSAGE = 'Version ' || RTRIM(I_VERSION_NAME) || ' not found';
    RETURN -1;
  END IF;
  COMMIT;
  SET O_MSGCODE = 0;
  SET O_MESSAGE = 'Procedure successfully completed. ';
  RETURN 0;
END P1
