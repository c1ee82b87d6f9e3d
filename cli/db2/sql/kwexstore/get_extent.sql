CREATE OR REPLACE PROCEDURE VYR.get_extent (
  IN I_OWNER VARCHAR(128),
  IN I_TABLE VARCHAR(128),
  IN I_COLUMN VARCHAR(128),
  OUT O_MINX FLOAT,
  OUT O_MINY FLOAT,
  OUT O_MAXX FLOAT,
  OUT O_MAXY FLOAT,
  OUT O_MSGCODE INTEGER,
  OUT O_MESSAGE VARCHAR(1024))
LANGUAGE SQL
SPECIFIC VYR.get_extent
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_t VARCHAR(400);
  DECLARE v_c VARCHAR(400);
  DECLARE v_sql VARCHAR(1000);
  DECLARE s_extent STATEMENT;
  DECLARE c_extent CURSOR FOR s_extent;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION, SQLWARNING
    BEGIN
      SET O_MSGCODE = SQLCODE;
      SET O_MESSAGE = 'Unexpected error happened, failed to get the extent of ' || I_OWNER || '.' || I_TABLE;
      RETURN 0;
    END;
  SET O_MSGCODE = 0;
  SET O_MESSAGE = NULL;
  IF I_OWNER IS NULL OR LENGTH(RTRIM(I_OWNER)) = 0 THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Invalid input parameter (I_OWNER).';
    RETURN 0;
  END IF;
  IF I_TABLE IS NULL OR LENGTH(RTRIM(I_TABLE)) = 0 THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Invalid input parameter (I_TABLE).';
    RETURN 0;
  END IF;
  IF I_COLUMN IS NULL OR LENGTH(RTRIM(I_COLUMN)) = 0 THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Invalid input parameter (I_COLUMN).';
    RETURN 0;
  END IF;
  -- Owner, table and column enter the query only as checked, delimited identifiers.
  IF LOCATE('.', I_OWNER) > 0 OR LOCATE('.', I_TABLE) > 0 OR LOCATE('.', I_COLUMN) > 0 THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Invalid owner, table or column name.';
    RETURN 0;
  END IF;
  CALL VYR.S_quote_table_name(I_OWNER || '.' || I_TABLE, v_t);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status = 0 THEN
    CALL VYR.S_quote_table_name(I_COLUMN, v_c);
    GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  END IF;
  IF v_status <> 0 THEN
    SET O_MSGCODE = -20066;
    SET O_MESSAGE = 'Invalid owner, table or column name.';
    RETURN 0;
  END IF;
  SET v_sql = 'SELECT MIN(DB2GSE.ST_MINX(' || v_c || ')), MIN(DB2GSE.ST_MINY(' || v_c || ')), MAX(DB2GSE.ST_MAXX('
              || v_c || ')), MAX(DB2GSE.ST_MAXY(' || v_c || ')) FROM ' || v_t;
  PREPARE s_extent FROM v_sql;
  OPEN c_extent;
  FETCH c_extent INTO O_MINX, O_MINY, O_MAXX, O_MAXY;
  CLOSE c_extent;
  RETURN 0;
END P1
