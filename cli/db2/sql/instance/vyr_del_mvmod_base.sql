CREATE PROCEDURE VYR.vyr_del_mvmod_base (
  IN I_REG_ID_LIST VARCHAR(2048),
  IN I_HIGH_STATE BIGINT,
  IN I_LINEAGE_NAME BIGINT,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_rows INTEGER DEFAULT 0;
  DECLARE v_list VARCHAR(2049);
  DECLARE v_item VARCHAR(2048);
  DECLARE v_comma INTEGER DEFAULT 0;
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_rows = 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      SET O_MSGCODE = CASE WHEN v_state IN ('42501', '42502') THEN -20025 ELSE v_code END;
      SET O_RESERVED = 'Unexpected error happened, failed to delete modified states.';
      RETURN 0;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  -- The list is read as integer values one at a time; its text never reaches a statement.
  SET v_list = COALESCE(I_REG_ID_LIST, '');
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
      IF LENGTH(v_item) > 10 OR LENGTH(RTRIM(TRANSLATE(v_item, '', '0123456789', ' '))) > 0 THEN
        SET O_MSGCODE = -20066;
        SET O_RESERVED = 'Invalid registration id in the list: ' || SUBSTR(v_item, 1, 20);
        RETURN 0;
      END IF;
      DELETE FROM VYR.MVTABLES_MODIFIED
       WHERE REGISTRATION_ID = INTEGER(v_item)
         AND STATE_ID IN (SELECT STATE_ID FROM VYR.STATES
                           WHERE STATE_ID > 0 AND STATE_ID <= I_HIGH_STATE AND LINEAGE_NAME = I_LINEAGE_NAME);
    END IF;
  END WHILE;
  SET O_MSGCODE = 0;
  RETURN 0;
END P1
