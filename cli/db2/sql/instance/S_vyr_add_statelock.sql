CREATE PROCEDURE VYR.S_vyr_add_statelock (
  IN I_VYR_ID INTEGER,
  IN I_STATE_ID BIGINT,
  IN I_AUTOLOCK CHAR(2),
  IN I_LOCKTYPE CHAR(2),
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_type CHAR(1);
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      IF v_state IN ('42501', '42502') THEN
        SET O_MSGCODE = -20025;
        SET O_RESERVED = 'No UPDATE permission on state locks table or related stored procedure';
      ELSE
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Unexpected error happened, Failed to insert state lock.';
      END IF;
      RETURN -1;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  SET v_type = SUBSTR(I_LOCKTYPE, 1, 1);
  IF v_type <> 'M' THEN
    -- The table lock is held from the conflict test to the insert: nothing here commits.
    CALL VYR.S_lock_table('VYR.STATE_LOCKS', CASE WHEN v_type IN ('E', 'X') THEN 1 ELSE 0 END, O_MSGCODE, O_RESERVED);
    GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
    IF v_status <> 0 THEN
      RETURN -1;
    END IF;
    CALL VYR.S_delete_state_lock(I_VYR_ID, I_STATE_ID, I_AUTOLOCK, 0, O_MSGCODE, O_RESERVED);
    GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
    IF v_status <> 0 AND O_MSGCODE <> -20048 THEN
      RETURN -1;
    END IF;
    SET O_MSGCODE = 0;
    SET O_RESERVED = NULL;
    CALL VYR.S_check_state_lock_conflicts(I_VYR_ID, I_STATE_ID, I_AUTOLOCK, I_LOCKTYPE, O_MSGCODE, O_RESERVED);
    GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
    IF v_status <> 0 THEN
      RETURN -1;
    END IF;
  END IF;
  INSERT INTO VYR.STATE_LOCKS (VYR_ID, STATE_ID, AUTOLOCK, LOCK_TYPE)
    VALUES (I_VYR_ID, I_STATE_ID, SUBSTR(I_AUTOLOCK, 1, 1), v_type);
  SET O_MSGCODE = 0;
  RETURN 0;
END P1
