CREATE PROCEDURE VYR.vyr_rename_version (
  IN I_VERSION_OWNER VARCHAR(128),
  IN I_VERSION_NAME VARCHAR(128),
  IN NEW_VERSION_NAME VARCHAR(128),
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_step INTEGER DEFAULT 1;
  DECLARE v_rows INTEGER DEFAULT 0;
  DECLARE v_id INTEGER;
  DECLARE v_exists CHAR(1);
  DECLARE v_owner VARCHAR(128);
  DECLARE v_name VARCHAR(128);
  DECLARE v_full VARCHAR(257);
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_rows = 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      IF v_state IN ('42501', '42502') THEN
        SET O_MSGCODE = -20025;
        SET O_RESERVED = CASE WHEN v_step = 1 THEN 'No SELECT permission on vyr.versions'
                              ELSE 'No UPDATE permission on vyr.versions' END;
      ELSEIF v_state = '23505' THEN
        SET O_MSGCODE = -20177;
        SET O_RESERVED = 'Version named ' || RTRIM(I_VERSION_OWNER) || '.' || RTRIM(NEW_VERSION_NAME) || ' already exists.';
      ELSE
        SET O_MSGCODE = v_code;
        SET O_RESERVED = '(' || RTRIM(CHAR(v_step)) || ') Unexpected error happened, Failed to Update version';
      END IF;
      RETURN 0;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  IF I_VERSION_NAME IS NULL OR LENGTH(RTRIM(I_VERSION_NAME)) = 0 OR NEW_VERSION_NAME IS NULL OR
     LENGTH(RTRIM(NEW_VERSION_NAME)) = 0 THEN
    SET O_MSGCODE = -20171;
    SET O_RESERVED = 'Invalid version name';
    RETURN 0;
  END IF;
  IF I_VERSION_OWNER IS NULL OR LENGTH(RTRIM(I_VERSION_OWNER)) = 0 THEN
    SET O_MSGCODE = -20009;
    SET O_RESERVED = 'Invalid version owner';
    RETURN 0;
  END IF;
  CALL VYR.S_vyr_parse_version_name(I_VERSION_NAME, v_owner, v_name);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    SET O_MSGCODE = -20171;
    SET O_RESERVED = 'Invalid version name ( ' || RTRIM(I_VERSION_NAME) || ' ).';
    RETURN 0;
  END IF;
  -- Not the default version, only by its owner or the administrator, and it exists.
  SET v_full = RTRIM(I_VERSION_OWNER) || '.' || v_name;
  CALL VYR.S_vyr_version_can_be_modified(v_full, v_exists, O_MSGCODE, O_RESERVED);
  IF v_exists <> 't' THEN
    RETURN 0;
  END IF;
  SET v_owner = UPPER(RTRIM(I_VERSION_OWNER));
  SET v_id = NULL;
  SELECT VERSION_ID INTO v_id FROM VYR.VERSIONS WHERE OWNER = v_owner AND NAME = I_VERSION_NAME;
  IF v_id IS NULL THEN
    SET O_MSGCODE = -20126;
    SET O_RESERVED = 'Version not found';
    RETURN 0;
  END IF;
  IF UPPER(RTRIM(USER)) <> v_owner AND UPPER(RTRIM(USER)) <> 'VYR' THEN
    SET O_MSGCODE = -20025;
    SET O_RESERVED = 'Not the owner of version';
    RETURN 0;
  END IF;
  SET v_step = 2;
  UPDATE VYR.VERSIONS SET NAME = NEW_VERSION_NAME WHERE OWNER = v_owner AND NAME = I_VERSION_NAME;
  GET DIAGNOSTICS v_rows = ROW_COUNT;
  IF v_rows = 0 THEN
    SET O_MSGCODE = -20126;
    SET O_RESERVED = 'Version not found';
    RETURN 0;
  END IF;
  -- The versions made from it follow the new name; a version without children is no failure.
  SET v_step = 3;
  UPDATE VYR.VERSIONS SET PARENT_NAME = NEW_VERSION_NAME WHERE PARENT_NAME = I_VERSION_NAME AND PARENT_OWNER = v_owner;
  COMMIT;
  SET O_MSGCODE = 0;
  RETURN 0;
END P1
