CREATE PROCEDURE VYR.vyr_new_edit_state (
  IN I_PARENT_STATE_ID BIGINT,
  IN I_VYR_ID INTEGER,
  OUT NEW_STATE_ID BIGINT,
  OUT NEW_LINEAGE_NAME BIGINT,
  OUT NEW_STATE_TIME VARCHAR(26),
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_closed TIMESTAMP;
  DECLARE v_lineage BIGINT;
  DECLARE v_owner VARCHAR(32);
  DECLARE v_closing VARCHAR(128);
  DECLARE EXIT HANDLER FOR NOT FOUND
    BEGIN
      SET O_MSGCODE = -20172;
      SET O_RESERVED = 'VYR Error: State ' || RTRIM(CHAR(I_PARENT_STATE_ID)) || ' not found.';
      RETURN 0;
    END;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      IF v_state IN ('42501', '42502') THEN
        SET O_MSGCODE = -20025;
        SET O_RESERVED = 'No permission on state ' || RTRIM(CHAR(I_PARENT_STATE_ID));
      ELSE
        SET O_MSGCODE = -20051;
        SET O_RESERVED = 'VYR unexpected error happened. sqlcode = ' || RTRIM(CHAR(v_code)) || '.';
      END IF;
      RETURN 0;
    END;
  SET O_MSGCODE = -1;
  SET O_RESERVED = NULL;
  SET NEW_STATE_ID = -1;
  SET NEW_LINEAGE_NAME = -1;
  SET NEW_STATE_TIME = '';
  CALL VYR.S_lock_table('VYR.STATE_LOCKS', 1, O_MSGCODE, O_RESERVED);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    RETURN 0;
  END IF;
  SELECT CLOSING_TIME, LINEAGE_NAME INTO v_closed, v_lineage FROM VYR.STATES WHERE STATE_ID = I_PARENT_STATE_ID;
  -- A closed state takes children of any user (the DEFAULT version's base state among
  -- them); an open one is closed first, which only its owner or the administrator may.
  IF v_closed IS NULL THEN
    CALL VYR.vyr_state_user_rw(I_PARENT_STATE_ID, v_owner, v_closing, O_MSGCODE, O_RESERVED);
    IF O_MSGCODE <> 0 THEN
      RETURN 0;
    END IF;
    UPDATE VYR.STATES SET CLOSING_TIME = CURRENT TIMESTAMP WHERE STATE_ID = I_PARENT_STATE_ID;
  END IF;
  -- The new open state carries the connection's exclusive, persistent lock.
  CALL VYR.S_vyr_insert_state(I_PARENT_STATE_ID, v_lineage, 1, 1, I_VYR_ID, 'E', 'N', NEW_STATE_ID,
                              NEW_LINEAGE_NAME, NEW_STATE_TIME, O_MSGCODE, O_RESERVED);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status = 0 AND O_MSGCODE = 0 THEN
    COMMIT;
  END IF;
  RETURN 0;
END P1
