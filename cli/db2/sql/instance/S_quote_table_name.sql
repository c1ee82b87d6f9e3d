CREATE PROCEDURE VYR.S_quote_table_name (
  IN I_TABLE_NAME VARCHAR(128),
  OUT O_QUOTED VARCHAR(400))
LANGUAGE SQL
P1: BEGIN
  DECLARE v_name VARCHAR(128);
  DECLARE v_part VARCHAR(128);
  DECLARE v_dot INTEGER DEFAULT 0;
  DECLARE v_parts INTEGER DEFAULT 0;
  -- A table name is one to three identifiers joined by dots, each of letters, digits and
  -- underscores and not starting with a digit; it is answered with each part delimited,
  -- so that nothing but a table name ever reaches a statement's text.
  SET O_QUOTED = NULL;
  SET v_name = UPPER(COALESCE(I_TABLE_NAME, ''));
  IF LENGTH(v_name) = 0 OR LOCATE(' ', v_name) > 0 THEN
    RETURN -1;
  END IF;
  SET O_QUOTED = '';
  WHILE LENGTH(v_name) > 0 DO
    SET v_dot = LOCATE('.', v_name);
    IF v_dot > 0 THEN
      SET v_part = SUBSTR(v_name, 1, v_dot - 1);
      SET v_name = SUBSTR(v_name, v_dot + 1);
      IF LENGTH(v_name) = 0 THEN
        SET O_QUOTED = NULL;
        RETURN -1;
      END IF;
    ELSE
      SET v_part = v_name;
      SET v_name = '';
    END IF;
    SET v_parts = v_parts + 1;
    IF v_parts > 3 OR LENGTH(v_part) = 0
       OR LENGTH(RTRIM(TRANSLATE(v_part, '', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_', ' '))) > 0
       OR LOCATE(SUBSTR(v_part, 1, 1), '0123456789') > 0 THEN
      SET O_QUOTED = NULL;
      RETURN -1;
    END IF;
    SET O_QUOTED = O_QUOTED || CASE WHEN v_parts > 1 THEN '.' ELSE '' END || '"' || v_part || '"';
  END WHILE;
  RETURN 0;
END P1
