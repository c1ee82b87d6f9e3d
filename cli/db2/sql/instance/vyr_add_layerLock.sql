CREATE PROCEDURE VYR.vyr_add_layerLock (
  IN I_VYR_ID INTEGER,
  IN I_LAYER_ID INTEGER,
  IN I_AUTOLOCK VARCHAR(2),
  IN I_LOCKTYPE VARCHAR(2),
  IN I_MINX INTEGER,
  IN I_MINY INTEGER,
  IN I_MAXX INTEGER,
  IN I_MAXY INTEGER,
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
        SET O_RESERVED = 'No update permission on layer locks table or related stored procedure.';
      ELSE
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Unexpected error happened, failed to insert layer lock record.';
      END IF;
      RETURN 0;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  CALL VYR.S_pinfo_user_can_modify(I_VYR_ID, O_MSGCODE, O_RESERVED);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    RETURN 0;
  END IF;
  -- The removal of the old lock, the conflict test and the new lock are one unit of work
  -- under the table lock: a conflict rolled back by the caller keeps the old lock.
  CALL VYR.S_lock_table('VYR.LAYER_LOCKS', CASE WHEN SUBSTR(I_LOCKTYPE, 1, 1) = 'E' THEN 1 ELSE 0 END, O_MSGCODE, O_RESERVED);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    RETURN 0;
  END IF;
  IF SUBSTR(I_AUTOLOCK, 1, 1) <> 'Y' THEN
    CALL VYR.S_delete_layer_lock(I_VYR_ID, I_LAYER_ID, I_AUTOLOCK, O_MSGCODE, O_RESERVED);
    GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
    IF v_status <> 0 AND O_MSGCODE <> -20048 THEN
      RETURN 0;
    END IF;
    SET O_MSGCODE = 0;
    SET O_RESERVED = NULL;
  END IF;
  CALL VYR.S_check_layer_lock_conflicts(I_VYR_ID, I_LAYER_ID, I_AUTOLOCK, I_LOCKTYPE, I_MINX, I_MINY, I_MAXX, I_MAXY, O_MSGCODE, O_RESERVED);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    RETURN 0;
  END IF;
  INSERT INTO VYR.LAYER_LOCKS (VYR_ID, LAYER_ID, AUTOLOCK, LOCK_TYPE, MINX, MINY, MAXX, MAXY)
    VALUES (I_VYR_ID, I_LAYER_ID, SUBSTR(I_AUTOLOCK, 1, 1), SUBSTR(I_LOCKTYPE, 1, 1), I_MINX, I_MINY, I_MAXX, I_MAXY);
  RETURN 0;
END P1
