CREATE PROCEDURE VYR.vyr_delete_state (
  IN I_STATE_LIST VARCHAR(2048),
  IN I_COMMIT_ACTION INTEGER,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_status INTEGER DEFAULT 0;
  DECLARE v_rows INTEGER DEFAULT 0;
  DECLARE v_id BIGINT;
  DECLARE v_list VARCHAR(2049);
  DECLARE v_item VARCHAR(2048);
  DECLARE v_comma INTEGER DEFAULT 0;
  DECLARE v_highest_first VARCHAR(2049) DEFAULT '';
  DECLARE v_owner VARCHAR(32);
  DECLARE v_closing VARCHAR(128);
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_rows = 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      SET O_MSGCODE = CASE WHEN v_state IN ('42501', '42502') THEN -20025 ELSE v_code END;
      SET O_RESERVED = 'Unexpected error happened, failed to delete state ' || COALESCE(RTRIM(CHAR(v_id)), '');
      RETURN 0;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  CALL VYR.S_lock_table('VYR.STATE_LOCKS', 1, O_MSGCODE, O_RESERVED);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF v_status <> 0 THEN
    RETURN 0;
  END IF;
  -- First pass: the list is read as integer values one at a time (its text never reaches
  -- a statement); every state it names that exists must be the caller's to delete.
  SET v_list = COALESCE(I_STATE_LIST, '');
  WHILE LENGTH(v_list) > 0 DO
    SET v_comma = LOCATE(',', v_list);
    IF v_comma > 0 THEN
      SET v_item = LTRIM(RTRIM(SUBSTR(v_list, 1, v_comma - 1)));
      SET v_list = SUBSTR(v_list, v_comma + 1);
    ELSE
      SET v_item = LTRIM(RTRIM(v_list));
      SET v_list = '';
    END IF;
    IF LENGTH(v_item) > 0 THEN
      IF LENGTH(v_item) > 19 OR LENGTH(RTRIM(TRANSLATE(v_item, '', '0123456789', ' '))) > 0 THEN
        SET O_MSGCODE = -20066;
        SET O_RESERVED = 'Invalid state id in the list: ' || SUBSTR(v_item, 1, 20);
        RETURN 0;
      END IF;
      SET v_id = BIGINT(v_item);
      SELECT COUNT(*) INTO v_rows FROM VYR.STATES WHERE STATE_ID = v_id;
      IF v_rows > 0 THEN
        CALL VYR.vyr_state_user_rw(v_id, v_owner, v_closing, O_MSGCODE, O_RESERVED);
        IF O_MSGCODE <> 0 THEN
          RETURN 0;
        END IF;
        SET v_highest_first = v_item || ',' || v_highest_first;
      END IF;
    END IF;
  END WHILE;
  -- Second pass, highest id first (the list comes ascending); the base state stays.
  SET v_list = v_highest_first;
  WHILE LENGTH(v_list) > 0 DO
    SET v_comma = LOCATE(',', v_list);
    SET v_id = BIGINT(SUBSTR(v_list, 1, v_comma - 1));
    SET v_list = SUBSTR(v_list, v_comma + 1);
    IF v_id <> 0 THEN
      DELETE FROM VYR.MVTABLES_MODIFIED WHERE STATE_ID = v_id;
      DELETE FROM VYR.STATE_LINEAGES WHERE LINEAGE_ID = v_id;
      DELETE FROM VYR.STATES WHERE STATE_ID = v_id;
      DELETE FROM VYR.STATE_LOCKS WHERE STATE_ID = v_id AND AUTOLOCK = 'Y' AND LOCK_TYPE = 'E';
    END IF;
  END WHILE;
  IF I_COMMIT_ACTION <> 2 THEN
    COMMIT;
  END IF;
  SET O_MSGCODE = 0;
  RETURN 0;
END P1
