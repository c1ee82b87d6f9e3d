CREATE PROCEDURE VYR.vyr_xmlidxtag_del (
  IN I_INDEX_ID INTEGER,
  IN I_TAG_LIST VARCHAR(2048),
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
      IF v_state IN ('42501', '42502') THEN
        SET O_MSGCODE = -20025;
        SET O_RESERVED = 'No DELETE permission on XML INDEX TAGS table or related stored procedure';
      ELSE
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Unexpected error happened, failed to delete index tags.';
      END IF;
      RETURN 0;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  -- The list is read as integer values one at a time; its text never reaches a statement.
  SET v_list = COALESCE(I_TAG_LIST, '');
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
        SET O_RESERVED = 'Invalid tag id in the list: ' || SUBSTR(v_item, 1, 20);
        RETURN 0;
      END IF;
      DELETE FROM VYR.VYR_XML_INDEX_TAGS WHERE INDEX_ID = I_INDEX_ID AND TAG_ID = INTEGER(v_item);
    END IF;
  END WHILE;
  COMMIT;
  RETURN 0;
END P1
