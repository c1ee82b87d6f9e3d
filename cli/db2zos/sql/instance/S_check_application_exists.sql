-- Whether a connection is still registered: its process row is there. Only a definite
-- "no row" answers 0, which lets a conflict check remove the connection's rows; a check
-- that fails answers 1 with its SQLCODE, so nothing of a live connection goes.
CREATE PROCEDURE VYR.S_check_application_exists (
  IN I_VYRID INTEGER,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
DISABLE DEBUG MODE
PARAMETER CCSID UNICODE
APPLICATION ENCODING SCHEME UNICODE
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE L_SQLCODE INTEGER DEFAULT 0;
  DECLARE L_APP_ID VARCHAR(128);
  DECLARE L_FOUND INTEGER DEFAULT 1;
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET L_FOUND = 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SELECT SQLCODE INTO L_SQLCODE FROM SYSIBM.SYSDUMMY1;
      SET O_MSGCODE = L_SQLCODE;
      SET O_RESERVED = 'Unexpected error happened, Failed to get appid info from process_information table';
      RETURN 1;
    END;
  SELECT APP_ID INTO L_APP_ID FROM VYR.PROCESS_INFORMATION WHERE VYR_ID = I_VYRID;
  IF L_FOUND = 0 THEN
    RETURN 0;
  END IF;
  RETURN 1;
END P1
