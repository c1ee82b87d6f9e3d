CREATE PROCEDURE VYR.vyr_flag_modified (
  IN I_MVTABLE_ID INTEGER,
  IN I_STATE_ID BIGINT,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      IF v_state IN ('42501', '42502') THEN
        SET O_MSGCODE = -20025;
        SET O_RESERVED = 'No insert permission on VYR.MVTABLES_MODIFIED';
      ELSE
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Unexpected error happened, failed to mark table ' || RTRIM(CHAR(I_MVTABLE_ID)) || ' modified.';
      END IF;
      RETURN 0;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  -- The table has no key: a mark already there is not written again, or every row a
  -- multiversioned view's trigger edits would add one.
  INSERT INTO VYR.MVTABLES_MODIFIED (STATE_ID, REGISTRATION_ID)
    SELECT I_STATE_ID, I_MVTABLE_ID FROM SYSIBM.SYSDUMMY1
    WHERE NOT EXISTS (SELECT 1 FROM VYR.MVTABLES_MODIFIED m
                      WHERE m.STATE_ID = I_STATE_ID AND m.REGISTRATION_ID = I_MVTABLE_ID);
  -- The INSTEAD OF triggers call it: the row belongs to the edit's own unit of work.
  RETURN 0;
END P1
