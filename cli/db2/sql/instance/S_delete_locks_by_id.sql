CREATE PROCEDURE VYR.S_delete_locks_by_id (
  IN I_LOCKTYPE INTEGER,
  IN I_VYR_ID INTEGER,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE v_rows INTEGER DEFAULT 0;
  DECLARE v_table VARCHAR(32) DEFAULT '';
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_rows = 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET O_MSGCODE = SQLCODE;
      SET O_RESERVED = 'Unexpected error happened, Failed to delete ' || v_table || ' table for VYR ID '
                       || RTRIM(CHAR(I_VYR_ID));
      RETURN -1;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  CASE I_LOCKTYPE
    WHEN 1 THEN
      SET v_table = 'layer_locks';
      DELETE FROM VYR.LAYER_LOCKS WHERE VYR_ID = I_VYR_ID;
    WHEN 2 THEN
      SET v_table = 'state_locks';
      DELETE FROM VYR.STATE_LOCKS WHERE VYR_ID = I_VYR_ID;
    WHEN 3 THEN
      SET v_table = 'table_locks';
      DELETE FROM VYR.TABLE_LOCKS WHERE VYR_ID = I_VYR_ID;
    WHEN 4 THEN
      SET v_table = 'object_locks';
      DELETE FROM VYR.OBJECT_LOCKS WHERE VYR_ID = I_VYR_ID;
    ELSE
      SET O_MSGCODE = -20066;
      SET O_RESERVED = 'Unexpected error happened, Failed to delete lock table for VYR ID ' || RTRIM(CHAR(I_VYR_ID));
      RETURN -1;
  END CASE;
  GET DIAGNOSTICS v_rows = ROW_COUNT;
  IF v_rows = 0 THEN
    SET O_MSGCODE = -20048;
    SET O_RESERVED = 'Lock for vyr_id ' || RTRIM(CHAR(I_VYR_ID)) || ' not found in ' || v_table || ' table.';
    RETURN -1;
  END IF;
  RETURN 0;
END P1
