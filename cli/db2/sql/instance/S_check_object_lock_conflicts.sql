CREATE PROCEDURE VYR.S_check_object_lock_conflicts (
  IN I_VYR_ID INTEGER,
  IN I_OBJECT_ID INTEGER,
  IN I_OBJECT_TYPE INTEGER,
  IN I_APPLICATION_ID INTEGER,
  IN I_AUTOLOCK VARCHAR(2),
  IN I_LOCKTYPE VARCHAR(2),
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_owner INTEGER;
  DECLARE v_alive INTEGER DEFAULT 0;
  DECLARE v_done INTEGER DEFAULT 0;
  DECLARE v_open INTEGER DEFAULT 0;
  DECLARE v_code2 INTEGER;
  DECLARE v_msg2 VARCHAR(1024);
  DECLARE c_locks CURSOR WITH HOLD FOR
    SELECT VYR_ID FROM VYR.OBJECT_LOCKS
     WHERE OBJECT_ID = I_OBJECT_ID AND OBJECT_TYPE = I_OBJECT_TYPE AND APPLICATION_ID = I_APPLICATION_ID
       AND (VYR_ID <> I_VYR_ID OR AUTOLOCK = SUBSTR(I_AUTOLOCK, 1, 1))
       AND (LOCK_TYPE = 'E' OR SUBSTR(I_LOCKTYPE, 1, 1) = 'E');
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_done = 1;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION, SQLWARNING
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      IF v_open = 1 THEN
        CLOSE c_locks;
      END IF;
      IF v_open = 0 AND v_state IN ('42501', '42502') THEN
        SET O_MSGCODE = -20025;
        SET O_RESERVED = 'No update permission on vyr.object_locks';
      ELSE
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Unexpected error happened, failed to get lock info';
      END IF;
      RETURN -1;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  OPEN c_locks;
  SET v_open = 1;
  FETCH c_locks INTO v_owner;
  WHILE v_done = 0 DO
    CALL VYR.S_check_application_exists(v_owner, v_code2, v_msg2);
    GET DIAGNOSTICS v_alive = DB2_RETURN_STATUS;
    IF v_alive = 1 THEN
      SET v_open = 0;
      CLOSE c_locks;
      SET O_MSGCODE = -20049;
      SET O_RESERVED = 'Lock conflict with vyr_id ' || RTRIM(CHAR(v_owner));
      RETURN -1;
    END IF;
    CALL VYR.S_delete_pinfo(v_owner, v_code2, v_msg2);
    FETCH c_locks INTO v_owner;
  END WHILE;
  SET v_open = 0;
  CLOSE c_locks;
  RETURN 0;
END P1
