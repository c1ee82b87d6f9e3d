CREATE PROCEDURE VYR.vyr_delete_pinfo (
  IN I_VYR_ID INTEGER,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE v_status INTEGER DEFAULT 0;
  CALL VYR.S_delete_pinfo(I_VYR_ID, O_MSGCODE, O_RESERVED);
  GET DIAGNOSTICS v_status = DB2_RETURN_STATUS;
  IF (v_status <> 0 OR O_MSGCODE <> 0) AND O_MSGCODE <> -20097 THEN
    RETURN 0;
  END IF;
  -- The removal is this procedure's own unit of work: the internal delete never commits.
  COMMIT;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  RETURN 0;
END P1
