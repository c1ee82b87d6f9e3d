CREATE PROCEDURE VYR.vyr_get_rowids (
  IN I_TABLE_NAME VARCHAR(128),
  IN I_ID_TYPE INTEGER,
  IN I_NUM_REQUESTED_FIDS BIGINT,
  OUT O_BASE_FID BIGINT,
  OUT O_NUM_OBTAINED_FIDS BIGINT,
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
  DECLARE v_rows INTEGER DEFAULT 0;
  DECLARE v_n VARCHAR(12);
  DECLARE v_t VARCHAR(400);
  DECLARE v_count BIGINT DEFAULT 0;
  DECLARE v_base BIGINT;
  DECLARE v_last BIGINT;
  DECLARE v_ids BIGINT;
  DECLARE v_sql VARCHAR(1000);
  DECLARE s_count STATEMENT;
  DECLARE s_ids STATEMENT;
  DECLARE s_change STATEMENT;
  DECLARE c_count CURSOR FOR s_count;
  DECLARE c_ids CURSOR FOR s_ids;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION, SQLWARNING, NOT FOUND
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      SET v_n = RTRIM(CHAR(v_code));
      IF v_open = 1 THEN
        CLOSE c_count;
      ELSEIF v_open = 2 THEN
        CLOSE c_ids;
      END IF;
      IF v_code > 0 AND v_code <> 100 THEN
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Warning on ' || I_TABLE_NAME || '. SQLCODE is ' || v_n;
      ELSEIF v_state IN ('42501', '42502') AND v_pos IN (1, 2, 5, 6, 7) THEN
        SET O_MSGCODE = -20025;
        SET O_RESERVED = 'No update permission on ' || I_TABLE_NAME || '. SQLCODE ' || CASE WHEN v_pos = 7 THEN 'IS ' ELSE 'is ' END || v_n;
      ELSEIF (v_code = -204 OR v_state = '42704') AND v_pos IN (0, 3, 5, 6) THEN
        SET O_MSGCODE = -20037;
        SET O_RESERVED = 'Table ' || I_TABLE_NAME || ' not found.' || ' SQLCODE is ' || v_n;
      ELSEIF (v_code = 100 OR v_state = '02000') AND v_pos IN (1, 2) THEN
        SET O_MSGCODE = -20022;
        SET O_RESERVED = 'Table ' || I_TABLE_NAME || ' not found.' || ' SQLCODE is ' || v_n;
      ELSEIF (v_code = 100 OR v_state = '02000') AND v_pos = 6 THEN
        SET O_MSGCODE = -20022;
        SET O_RESERVED = 'No ' || RTRIM(CHAR(I_ID_TYPE)) || ' type id generator was found for ' || I_TABLE_NAME || ' SQLCODE is ' || v_n;
      ELSEIF v_pos = 3 THEN
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Failed to get count info for ' || I_TABLE_NAME || ' FRAGMENTS.' || ' SQLCODE is ' || v_n;
      ELSEIF v_pos = 4 THEN
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Failed to fetch count info for ' || I_TABLE_NAME || ' fragments.' || ' SQLCODE is ' || v_n;
      ELSEIF v_pos = 5 THEN
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Failed to get base_id info for ' || I_TABLE_NAME || '. SQLCODE is ' || v_n;
      ELSE
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Unexpected error happened, failed to update ' || I_TABLE_NAME || '. SQLCODE is ' || v_n;
      END IF;
      RETURN 0;
    END;
  SET O_RESERVED = NULL;
  SET O_MSGCODE = 0;
  SET O_BASE_FID = 0;
  SET O_NUM_OBTAINED_FIDS = 0;
  -- The table name reaches the statements only as checked, delimited identifiers; the id
  -- type and the counts are bound.
  CALL VYR.S_quote_table_name(I_TABLE_NAME, v_t);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    SET O_MSGCODE = -20037;
    SET O_RESERVED = 'Table ' || COALESCE(I_TABLE_NAME, '') || ' not found.';
    RETURN 0;
  END IF;
  IF I_NUM_REQUESTED_FIDS < 0 THEN
    SET v_pos = 0;
    SET v_sql = 'LOCK TABLE ' || v_t || ' IN EXCLUSIVE MODE';
    EXECUTE IMMEDIATE v_sql;
    -- A reset gives back the unused end of the last block handed out: the base never
    -- moves below the first id of that block, so no id handed out before it comes again.
    SET v_pos = 1;
    SET v_sql = 'SELECT base_id, last_id FROM ' || v_t || ' WHERE id_type = ? AND num_ids = -1';
    PREPARE s_ids FROM v_sql;
    OPEN c_ids USING I_ID_TYPE;
    SET v_open = 2;
    FETCH c_ids INTO v_base, v_last;
    SET v_open = 0;
    CLOSE c_ids;
    IF v_base + I_NUM_REQUESTED_FIDS < COALESCE(v_last, v_base) THEN
      SET O_MSGCODE = -20066;
      SET O_RESERVED = 'The id base of ' || I_TABLE_NAME || ' cannot move below ids already handed out.';
      RETURN 0;
    END IF;
    SET v_sql = 'UPDATE ' || v_t || ' SET base_id = base_id + ? WHERE id_type = ? AND num_ids = -1';
    PREPARE s_change FROM v_sql;
    EXECUTE s_change USING I_NUM_REQUESTED_FIDS, I_ID_TYPE;
    SET v_pos = 2;
    SET v_sql = 'DELETE FROM ' || v_t || ' WHERE id_type = ? AND num_ids <> -1';
    PREPARE s_change FROM v_sql;
    BEGIN
      DECLARE CONTINUE HANDLER FOR NOT FOUND
        SET v_rows = 0;
      EXECUTE s_change USING I_ID_TYPE;
    END;
    SET O_MSGCODE = 0;
    RETURN 0;
  END IF;
  IF I_NUM_REQUESTED_FIDS > 0 THEN
    SET v_pos = 3;
    SET v_sql = 'SELECT COUNT(*) FROM ' || v_t || ' WHERE id_type = ? AND num_ids <> -1';
    PREPARE s_count FROM v_sql;
    OPEN c_count USING I_ID_TYPE;
    SET v_open = 1;
    SET v_pos = 4;
    FETCH c_count INTO v_count;
    SET v_open = 0;
    CLOSE c_count;
  END IF;
  SET v_pos = 5;
  IF v_count > 0 THEN
    SET v_sql = 'SELECT base_id, num_ids FROM ' || v_t || ' WHERE id_type = ? AND num_ids <> -1 FOR UPDATE';
  ELSE
    SET v_sql = 'SELECT base_id, num_ids FROM ' || v_t || ' WHERE id_type = ? AND num_ids = -1 FOR UPDATE';
  END IF;
  PREPARE s_ids FROM v_sql;
  OPEN c_ids USING I_ID_TYPE;
  SET v_open = 2;
  SET v_pos = 6;
  FETCH c_ids INTO O_BASE_FID, v_ids;
  SET v_pos = 7;
  IF I_NUM_REQUESTED_FIDS = 0 THEN
    SET O_NUM_OBTAINED_FIDS = 0;
  ELSEIF v_ids = -1 THEN
    SET O_NUM_OBTAINED_FIDS = I_NUM_REQUESTED_FIDS;
    SET v_sql = 'UPDATE ' || v_t || ' SET base_id = base_id + ?, last_id = ? WHERE id_type = ? AND num_ids = -1';
    PREPARE s_change FROM v_sql;
    EXECUTE s_change USING I_NUM_REQUESTED_FIDS, O_BASE_FID, I_ID_TYPE;
  ELSEIF I_NUM_REQUESTED_FIDS = 1 AND v_ids > 1 THEN
    SET O_NUM_OBTAINED_FIDS = 1;
    SET v_sql = 'UPDATE ' || v_t || ' SET base_id = base_id + 1, num_ids = num_ids - 1'
                || ' WHERE id_type = ? AND num_ids = ? AND base_id = ?';
    PREPARE s_change FROM v_sql;
    EXECUTE s_change USING I_ID_TYPE, v_ids, O_BASE_FID;
  ELSE
    SET O_NUM_OBTAINED_FIDS = v_ids;
    SET v_sql = 'DELETE FROM ' || v_t || ' WHERE id_type = ? AND num_ids = ? AND base_id = ?';
    PREPARE s_change FROM v_sql;
    EXECUTE s_change USING I_ID_TYPE, v_ids, O_BASE_FID;
  END IF;
  SET v_open = 0;
  CLOSE c_ids;
  SET O_MSGCODE = 0;
  RETURN 0;
END P1
