CREATE PROCEDURE VYR.vyr_add_tableLocks (
  IN I_VYR_ID INTEGER,
  IN I_REG_ID_LIST VARCHAR(2048),
  IN I_LOCKTYPE CHAR(2),
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE v_list VARCHAR(2049);
  DECLARE v_item VARCHAR(2048);
  DECLARE v_comma INTEGER DEFAULT 0;
  DECLARE v_id INTEGER;
  DECLARE v_found INTEGER DEFAULT 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET O_MSGCODE = SQLCODE;
      SET O_RESERVED = 'Unexpected error happened, Failed to insert table locks.';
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
      SET v_id = INTEGER(v_item);
      SELECT COUNT(*) INTO v_found FROM VYR.TABLE_REGISTRY WHERE REGISTRATION_ID = v_id;
      IF v_found > 0 THEN
        CALL VYR.vyr_add_tableLock(I_VYR_ID, v_id, I_LOCKTYPE, O_MSGCODE, O_RESERVED);
        IF O_MSGCODE <> 0 THEN
          RETURN 0;
        END IF;
      END IF;
    END IF;
  END WHILE;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  RETURN 0;
END P1
