CREATE PROCEDURE VYR.S_check_application_exists (
  IN I_VYRID INTEGER,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE v_app_id VARCHAR(128);
  DECLARE v_found INTEGER DEFAULT 1;
  -- Only a definite "no row" answers 0, which lets a conflict check remove the
  -- connection's rows; a check that fails answers 1, so nothing of a live connection goes.
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_found = 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET O_MSGCODE = SQLCODE;
      SET O_RESERVED = 'Unexpected error happened, Failed to get appid info from process_information table';
      RETURN 1;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  SELECT APP_ID INTO v_app_id FROM VYR.PROCESS_INFORMATION WHERE VYR_ID = I_VYRID;
  IF v_found = 0 THEN
    RETURN 0;
  END IF;
  RETURN 1;
END P1
