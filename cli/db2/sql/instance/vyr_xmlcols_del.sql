CREATE PROCEDURE VYR.vyr_xmlcols_del (
  IN I_COLID INTEGER,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_rows INTEGER DEFAULT 0;
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_rows = 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      IF v_state IN ('42501', '42502') THEN
        SET O_MSGCODE = -20025;
        SET O_RESERVED = 'No DELETE permission on xml columns table or related stored procedure.';
      ELSE
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Unexpected error happened, Failed to delete xml column definition.';
      END IF;
      RETURN 0;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  DELETE FROM VYR.VYR_XML_COLUMNS WHERE COLUMN_ID = I_COLID;
  GET DIAGNOSTICS v_rows = ROW_COUNT;
  IF v_rows = 0 THEN
    SET O_MSGCODE = 100;
    SET O_RESERVED = 'Unexpected error happened, Failed to delete xml column definition.';
    RETURN 0;
  END IF;
  COMMIT;
  RETURN 0;
END P1
