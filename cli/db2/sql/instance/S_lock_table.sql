CREATE PROCEDURE VYR.S_lock_table (
  IN I_TABLE_NAME VARCHAR(128),
  IN I_MODE INTEGER,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_try INTEGER DEFAULT 0;
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_quoted VARCHAR(400);
  DECLARE v_sql VARCHAR(500);
  DECLARE CONTINUE HANDLER FOR SQLEXCEPTION
    SET v_code = SQLCODE;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  CALL VYR.S_quote_table_name(I_TABLE_NAME, v_quoted);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    SET O_MSGCODE = -204;
    SET O_RESERVED = 'Unexpected error happened, failed to lock ' || COALESCE(I_TABLE_NAME, '');
    RETURN -1;
  END IF;
  SET v_sql = 'LOCK TABLE ' || v_quoted || ' IN ' || CASE WHEN I_MODE = 1 THEN 'EXCLUSIVE' ELSE 'SHARE' END || ' MODE';
  WHILE v_try < 10 DO
    SET v_try = v_try + 1;
    SET v_code = 0;
    EXECUTE IMMEDIATE v_sql;
    IF v_code = 0 THEN
      RETURN 0;
    END IF;
    IF v_code <> -911 AND v_code <> -913 THEN
      SET O_MSGCODE = v_code;
      SET O_RESERVED = 'Unexpected error happened, failed to lock ' || I_TABLE_NAME;
      RETURN -1;
    END IF;
  END WHILE;
  SET O_MSGCODE = v_code;
  SET O_RESERVED = 'Maximum number of deadlock retries exceeded. Failed to lock ' || I_TABLE_NAME;
  RETURN -1;
END P1
