CREATE OR REPLACE PROCEDURE VYR.geometry_type (
  IN I_OWNER VARCHAR(128),
  IN I_TABLE VARCHAR(128),
  IN I_COLUMN VARCHAR(128))
LANGUAGE SQL
SPECIFIC VYR.geometry_type
DYNAMIC RESULT SETS 1
P1: BEGIN
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_t VARCHAR(400);
  DECLARE v_c VARCHAR(400);
  DECLARE v_sql VARCHAR(1000);
  DECLARE s_types STATEMENT;
  DECLARE c_types CURSOR WITH RETURN TO CALLER FOR s_types;
  -- Owner, table and column enter the query only as checked, delimited identifiers:
  -- each one plain identifier, anything else refused before a statement is made.
  IF LOCATE('.', COALESCE(I_OWNER, '')) > 0 OR LOCATE('.', COALESCE(I_TABLE, '')) > 0
     OR LOCATE('.', COALESCE(I_COLUMN, '')) > 0 OR I_OWNER IS NULL OR I_TABLE IS NULL THEN
    SIGNAL SQLSTATE '70066' SET MESSAGE_TEXT = 'Invalid owner, table or column name.';
  END IF;
  CALL VYR.S_quote_table_name(I_OWNER || '.' || I_TABLE, v_t);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    SIGNAL SQLSTATE '70066' SET MESSAGE_TEXT = 'Invalid owner, table or column name.';
  END IF;
  CALL VYR.S_quote_table_name(I_COLUMN, v_c);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    SIGNAL SQLSTATE '70066' SET MESSAGE_TEXT = 'Invalid owner, table or column name.';
  END IF;
  SET v_sql = 'SELECT DISTINCT DB2GSE.ST_GEOMETRYTYPE(' || v_c || ') FROM ' || v_t;
  PREPARE s_types FROM v_sql;
  OPEN c_types;
END P1
