CREATE PROCEDURE VYR.vyr_del_stLk_byId (
  IN I_VYR_ID INTEGER,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      IF v_state IN ('42501', '42502') THEN
        SET O_MSGCODE = -20025;
        SET O_RESERVED = 'No update permission on lock table or related stored procedure.';
      ELSE
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Unexpected error happened, failed to delete locks.';
      END IF;
      RETURN 0;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  CALL VYR.S_pinfo_user_can_modify(I_VYR_ID, O_MSGCODE, O_RESERVED);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 AND O_MSGCODE <> -20097 THEN
    RETURN 0;
  END IF;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  CALL VYR.S_delete_locks_by_id(2, I_VYR_ID, O_MSGCODE, O_RESERVED);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 AND O_MSGCODE <> -20048 THEN
    RETURN 0;
  END IF;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  RETURN 0;
END P1
