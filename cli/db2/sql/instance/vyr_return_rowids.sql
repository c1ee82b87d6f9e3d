CREATE PROCEDURE VYR.vyr_return_rowids (
  IN I_TABLE_NAME VARCHAR(128),
  IN I_ID_TYPE INTEGER,
  IN I_BASE_FID BIGINT,
  IN I_NUM_FIDS BIGINT,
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
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_t VARCHAR(400);
  DECLARE v_base BIGINT;
  DECLARE v_last BIGINT;
  DECLARE v_sql VARCHAR(1000);
  DECLARE s_main STATEMENT;
  DECLARE s_change STATEMENT;
  DECLARE c_main CURSOR FOR s_main;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION, SQLWARNING, NOT FOUND
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      IF v_open = 1 THEN
        CLOSE c_main;
      END IF;
      IF v_state IN ('42501', '42502') AND v_pos > 0 THEN
        SET O_MSGCODE = -20025;
        SET O_RESERVED = 'No update permission on ' || I_TABLE_NAME;
      ELSEIF (v_code = 100 OR v_state = '02000') AND v_pos < 2 THEN
        SET O_MSGCODE = -20022;
        SET O_RESERVED = 'Table ' || I_TABLE_NAME || ' not found';
      ELSEIF (v_code = -204 OR v_state = '42704') AND v_pos < 2 THEN
        SET O_MSGCODE = -20037;
        SET O_RESERVED = 'Table ' || I_TABLE_NAME || ' not found' || CASE WHEN v_pos = 1 THEN '. SQLCODE is ' || RTRIM(CHAR(v_code)) ELSE '' END;
      ELSEIF v_pos = 2 THEN
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Unexpected error happened, failed to return rowid for ' || I_TABLE_NAME;
      ELSE
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Unexpected error happened, failed to update ' || I_TABLE_NAME;
      END IF;
      RETURN 0;
    END;
  SET O_RESERVED = NULL;
  SET O_MSGCODE = 0;
  CALL VYR.S_quote_table_name(I_TABLE_NAME, v_t);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    SET O_MSGCODE = -20037;
    SET O_RESERVED = 'Table ' || COALESCE(I_TABLE_NAME, '') || ' not found';
    RETURN 0;
  END IF;
  SET v_pos = 0;
  SET v_sql = 'LOCK TABLE ' || v_t || ' IN EXCLUSIVE MODE';
  EXECUTE IMMEDIATE v_sql;
  SET v_pos = 1;
  SET v_sql = 'SELECT base_id, last_id FROM ' || v_t || ' WHERE id_type = ? AND num_ids = -1';
  PREPARE s_main FROM v_sql;
  OPEN c_main USING I_ID_TYPE;
  SET v_open = 1;
  FETCH c_main INTO v_base, v_last;
  SET v_open = 0;
  CLOSE c_main;
  SET v_pos = 2;
  -- The ids go back to the main row only when they end where the next id starts and no
  -- block was taken after them; any other range is kept as a fragment, so an id handed
  -- out since is never handed out again.
  IF I_BASE_FID + I_NUM_FIDS = v_base AND COALESCE(v_last, I_BASE_FID) <= I_BASE_FID THEN
    SET v_sql = 'UPDATE ' || v_t || ' SET base_id = ? WHERE num_ids = ? AND id_type = ?';
    PREPARE s_change FROM v_sql;
    EXECUTE s_change USING I_BASE_FID, -1, I_ID_TYPE;
  ELSE
    SET v_sql = 'INSERT INTO ' || v_t || ' (base_id, num_ids, id_type) VALUES (?, ?, ?)';
    PREPARE s_change FROM v_sql;
    EXECUTE s_change USING I_BASE_FID, I_NUM_FIDS, I_ID_TYPE;
  END IF;
  COMMIT;
  SET O_MSGCODE = 0;
  RETURN 0;
END P1
