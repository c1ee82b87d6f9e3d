CREATE PROCEDURE VYR.vyr_close_state (
  IN I_STATE_ID BIGINT,
  OUT O_CLOSING_TIME VARCHAR(26),
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE v_closing TIMESTAMP;
  SET O_CLOSING_TIME = NULL;
  CALL VYR.S_vyr_close_state(I_STATE_ID, v_closing, O_MSGCODE, O_RESERVED);
  IF O_MSGCODE = 0 THEN
    -- The closing is this procedure's unit of work; the internal procedure never commits.
    COMMIT;
    SET O_CLOSING_TIME = CHAR(v_closing);
  END IF;
  RETURN 0;
END P1
