CREATE PROCEDURE VYR.vyr_log_pool_getid (
  IN I_VYR_ID INTEGER,
  IN I_CHECK_ORPHANS INTEGER,
  OUT O_TABLE_ID INTEGER,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_pos INTEGER DEFAULT 0;
  DECLARE v_open INTEGER DEFAULT 0;
  DECLARE v_done INTEGER DEFAULT 0;
  DECLARE v_rows INTEGER DEFAULT 0;
  DECLARE v_released INTEGER DEFAULT 0;
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_free INTEGER;
  DECLARE v_holder INTEGER;
  DECLARE v_table INTEGER;
  DECLARE v_code2 INTEGER;
  DECLARE v_msg2 VARCHAR(1024);
  DECLARE v_pool VARCHAR(128);
  DECLARE v_t VARCHAR(400);
  DECLARE v_sql VARCHAR(500);
  DECLARE c_held CURSOR WITH HOLD FOR
    SELECT L.TABLE_ID, L.VYR_ID FROM VYR.VYR_LOGFILE_POOL L, VYR.PROCESS_INFORMATION P
     WHERE L.VYR_ID = P.VYR_ID ORDER BY L.TABLE_ID;
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_done = 1;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      IF v_open = 1 THEN
        CLOSE c_held;
      END IF;
      IF v_state IN ('42501', '42502') AND v_pos IN (1, 2, 4) THEN
        SET O_MSGCODE = -20025;
        SET O_RESERVED = CASE WHEN v_pos = 2 THEN 'No permission on VYR.PROCESS_INFORMATION'
                              ELSE 'No permission on VYR.VYR_LOGFILE_POOL' END;
      ELSE
        SET O_MSGCODE = v_code;
        SET O_RESERVED = CASE WHEN v_pos = 2 THEN 'Unexpected error happened, failed to get process info'
                              WHEN v_pos = 4 THEN 'Unexpected error happened, failed to empty the log pool table'
                              ELSE 'Unexpected error happened, failed to release defunct logpool entries' END;
      END IF;
      RETURN 0;
    END;
  SET O_RESERVED = NULL;
  SET O_MSGCODE = 0;
  SET O_TABLE_ID = NULL;
  -- A table is claimed only while it is still free: the claim is one conditional update
  -- whose row count says whether this connection got it; another connection's claim in
  -- between sends the search on to the next free table.
  SET v_pos = 0;
  SET v_done = 0;
  WHILE O_TABLE_ID IS NULL AND v_done = 0 DO
    SET v_free = NULL;
    SELECT MIN(TABLE_ID) INTO v_free FROM VYR.VYR_LOGFILE_POOL WHERE VYR_ID IS NULL;
    IF v_free IS NULL AND I_CHECK_ORPHANS = 1 AND v_released = 0 THEN
      UPDATE VYR.VYR_LOGFILE_POOL L SET VYR_ID = NULL
       WHERE L.VYR_ID IS NOT NULL
         AND NOT EXISTS (SELECT 1 FROM VYR.PROCESS_INFORMATION P WHERE P.VYR_ID = L.VYR_ID);
      GET DIAGNOSTICS v_rows = ROW_COUNT;
      SET v_released = CASE WHEN v_rows > 0 THEN 1 ELSE -1 END;
      SET v_done = 0;
      SET v_pos = 1;
      SELECT MIN(TABLE_ID) INTO v_free FROM VYR.VYR_LOGFILE_POOL WHERE VYR_ID IS NULL;
    END IF;
    IF v_free IS NULL THEN
      SET v_done = 1;
    ELSE
      SET v_pos = 2;
      UPDATE VYR.VYR_LOGFILE_POOL SET VYR_ID = I_VYR_ID WHERE TABLE_ID = v_free AND VYR_ID IS NULL;
      GET DIAGNOSTICS v_rows = ROW_COUNT;
      IF v_rows = 1 THEN
        SET O_TABLE_ID = v_free;
      END IF;
      SET v_done = 0;
      SET v_pos = 0;
    END IF;
  END WHILE;
  IF O_TABLE_ID IS NULL AND I_CHECK_ORPHANS = 1 AND v_released <= 0 THEN
    SET v_pos = 2;
    SET v_done = 0;
    OPEN c_held;
    SET v_open = 1;
    SET v_pos = 3;
    FETCH c_held INTO v_table, v_holder;
    WHILE v_done = 0 DO
      CALL VYR.S_check_application_exists(v_holder, v_code2, v_msg2);
      GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
      IF v_status <> 1 THEN
        IF O_TABLE_ID IS NULL THEN
          UPDATE VYR.VYR_LOGFILE_POOL SET VYR_ID = I_VYR_ID WHERE TABLE_ID = v_table AND VYR_ID = v_holder;
          GET DIAGNOSTICS v_rows = ROW_COUNT;
          IF v_rows = 1 THEN
            SET O_TABLE_ID = v_table;
          END IF;
        ELSE
          UPDATE VYR.VYR_LOGFILE_POOL SET VYR_ID = NULL WHERE TABLE_ID = v_table AND VYR_ID = v_holder;
        END IF;
      END IF;
      FETCH c_held INTO v_table, v_holder;
    END WHILE;
    SET v_open = 0;
    CLOSE c_held;
    SET O_TABLE_ID = COALESCE(O_TABLE_ID, 0);
  END IF;
  IF O_TABLE_ID > 0 THEN
    SET v_pos = 4;
    SET v_pool = 'VYR.VYR_LOGPOOL_' || RTRIM(CHAR(O_TABLE_ID));
    CALL VYR.S_quote_table_name(v_pool, v_t);
    SET v_sql = 'DELETE FROM ' || v_t;
    BEGIN
      DECLARE CONTINUE HANDLER FOR NOT FOUND
        SET v_rows = 0;
      EXECUTE IMMEDIATE v_sql;
    END;
  END IF;
  COMMIT;
  SET O_MSGCODE = 0;
  RETURN 0;
END P1
