CREATE PROCEDURE VYR.vyr_state_user_rw (
  IN I_STATE_ID BIGINT,
  OUT O_OWNER VARCHAR(32),
  OUT O_CLOSING_DATE VARCHAR(128),
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_owner VARCHAR(32);
  DECLARE v_user VARCHAR(128);
  DECLARE v_closing TIMESTAMP;
  DECLARE EXIT HANDLER FOR NOT FOUND
    BEGIN
      SET O_MSGCODE = -20172;
      SET O_RESERVED = 'STATE ' || RTRIM(CHAR(I_STATE_ID)) || ' not found';
      RETURN 0;
    END;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      IF v_state IN ('42501', '42502') THEN
        SET O_MSGCODE = -20025;
        SET O_RESERVED = 'No permission on state ' || RTRIM(CHAR(I_STATE_ID));
      ELSE
        SET O_MSGCODE = v_code;
        SET O_RESERVED = 'Unexpected error happened, failed to read state ' || RTRIM(CHAR(I_STATE_ID));
      END IF;
      RETURN 0;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  SET O_OWNER = NULL;
  SET O_CLOSING_DATE = NULL;
  SELECT RTRIM(OWNER), RTRIM(USER), CLOSING_TIME INTO v_owner, v_user, v_closing
    FROM VYR.STATES WHERE STATE_ID = I_STATE_ID;
  -- A denial is a failure its callers see in the code: they act on the state only on 0.
  IF UPPER(v_user) <> 'VYR' AND UPPER(v_user) <> UPPER(v_owner) THEN
    SET O_MSGCODE = -20025;
    SET O_RESERVED = 'No permission on state ' || RTRIM(CHAR(I_STATE_ID));
    RETURN 0;
  END IF;
  SET O_OWNER = v_owner;
  SET O_CLOSING_DATE = CASE WHEN v_closing IS NULL THEN NULL ELSE CHAR(v_closing) END;
  RETURN 0;
END P1
