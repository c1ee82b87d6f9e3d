CREATE PROCEDURE VYR.S_vyr_ins_lastlnmod (
  IN I_LINEAGE_NAME BIGINT,
  IN I_TIME_LAST_MOD VARCHAR(26),
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_step INTEGER DEFAULT 0;
  DECLARE v_count INTEGER DEFAULT 0;
  DECLARE v_time TIMESTAMP;
  DECLARE v_lineage VARCHAR(20);
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_code = 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET O_MSGCODE = SQLCODE;
      SET O_RESERVED = CASE v_step
                         WHEN 1 THEN 'Unexpected error happened fetching lineage count (' || v_lineage || ')'
                         WHEN 2 THEN 'Unexpected error happened, failed to Update lineage ' || v_lineage
                         WHEN 3 THEN 'Unexpected error happened, failed to Insert lineage ' || v_lineage
                         WHEN 4 THEN 'Unexpected error happened, failed to delete old lineages'
                         ELSE 'Unexpected error happened, invalid time ' || COALESCE(I_TIME_LAST_MOD, '')
                       END;
      RETURN -1;
    END;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  SET v_lineage = RTRIM(CHAR(I_LINEAGE_NAME));
  SET v_time = TIMESTAMP(I_TIME_LAST_MOD);
  SET v_step = 1;
  SELECT COUNT(*) INTO v_count FROM VYR.LINEAGES_MODIFIED WHERE LINEAGE_NAME = I_LINEAGE_NAME;
  IF v_count > 0 THEN
    SET v_step = 2;
    UPDATE VYR.LINEAGES_MODIFIED
       SET TIME_LAST_MODIFIED = CASE WHEN TIME_LAST_MODIFIED >= v_time
                                     THEN TIME_LAST_MODIFIED + 1 SECOND ELSE v_time END
     WHERE LINEAGE_NAME = I_LINEAGE_NAME;
  ELSE
    SET v_step = 3;
    INSERT INTO VYR.LINEAGES_MODIFIED (LINEAGE_NAME, TIME_LAST_MODIFIED) VALUES (I_LINEAGE_NAME, v_time);
  END IF;
  SET v_step = 4;
  DELETE FROM VYR.LINEAGES_MODIFIED WHERE DAYS(CURRENT DATE) - DAYS(DATE(TIME_LAST_MODIFIED)) > 2;
  SET O_MSGCODE = 0;
  RETURN 0;
END P1
