CREATE PROCEDURE VYR.S_vyr_version_can_be_modified (
  IN I_VERSION_NAME VARCHAR(128),
  OUT O_VERSION_EXISTS CHAR(1),
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_owner VARCHAR(128);
  DECLARE v_name VARCHAR(128);
  DECLARE v_id INTEGER;
  DECLARE EXIT HANDLER FOR NOT FOUND
    BEGIN
      SET O_MSGCODE = -20126;
      SET O_RESERVED = 'Version ' || RTRIM(I_VERSION_NAME) || ' not found';
      RETURN 0;
    END;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET O_MSGCODE = SQLCODE;
      SET O_RESERVED = 'Unexpected error happened, failed to read version ' || RTRIM(I_VERSION_NAME);
      RETURN 0;
    END;
  SET O_VERSION_EXISTS = 'f';
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  CALL VYR.S_vyr_parse_version_name(I_VERSION_NAME, v_owner, v_name);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    SET O_MSGCODE = -20171;
    SET O_RESERVED = 'Invalid version name ( ' || COALESCE(RTRIM(I_VERSION_NAME), '') || ' ).';
    RETURN 0;
  END IF;
  IF UPPER(v_owner) = 'VYR' AND UPPER(v_name) = 'DEFAULT' THEN
    SET O_MSGCODE = -20025;
    SET O_RESERVED = 'The default version may not be deleted or renamed.';
    RETURN 0;
  END IF;
  IF UPPER(RTRIM(USER)) <> 'VYR' AND UPPER(RTRIM(USER)) <> UPPER(v_owner) THEN
    SET O_MSGCODE = -20025;
    SET O_RESERVED = 'Not a DBA or the owner of the specified version.';
    RETURN 0;
  END IF;
  SELECT VERSION_ID INTO v_id FROM VYR.VERSIONS WHERE NAME = v_name AND OWNER = UPPER(v_owner);
  SET O_VERSION_EXISTS = 't';
  RETURN 0;
END P1
