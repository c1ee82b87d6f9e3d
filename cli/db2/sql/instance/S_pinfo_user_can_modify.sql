CREATE PROCEDURE VYR.S_pinfo_user_can_modify (
  IN I_VYR_ID INTEGER,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_owner VARCHAR(128);
  DECLARE v_user VARCHAR(128);
  DECLARE EXIT HANDLER FOR NOT FOUND
    BEGIN
      SET O_MSGCODE = -20097;
      SET O_RESERVED = 'Process record for vyr_id ' || RTRIM(CHAR(I_VYR_ID)) || ' not found in process_information table';
      RETURN -1;
    END;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET v_code = SQLCODE;
      SET O_MSGCODE = v_code;
      SET O_RESERVED = 'Unexpected error happened, Failed to Update process_information';
      RETURN -1;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  SELECT RTRIM(OWNER), RTRIM(SESSION_USER) INTO v_owner, v_user
    FROM VYR.PROCESS_INFORMATION WHERE VYR_ID = I_VYR_ID;
  IF UPPER(v_owner) <> UPPER(v_user) AND UPPER(v_user) <> 'VYR' THEN
    SET O_MSGCODE = -20025;
    SET O_RESERVED = 'Not owner of process record for vyr_id ' || RTRIM(CHAR(I_VYR_ID));
    RETURN -1;
  END IF;
  RETURN 0;
END P1
