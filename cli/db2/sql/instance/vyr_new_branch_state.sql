CREATE PROCEDURE VYR.vyr_new_branch_state (
  IN I_CURRENT_STATE_ID BIGINT,
  IN I_CURRENT_LINEAGE_NAME BIGINT,
  OUT O_NEW_STATE_ID BIGINT,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_try INTEGER DEFAULT 0;
  DECLARE v_rows INTEGER DEFAULT 0;
  DECLARE v_new BIGINT;
  DECLARE v_current BIGINT;
  DECLARE v_lineage BIGINT;
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_rows = 0;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      SET O_MSGCODE = CASE WHEN v_state IN ('42501', '42502') THEN -20025 ELSE v_code END;
      SET O_RESERVED = 'Unexpected error happened, failed to branch the DEFAULT version';
      RETURN -1;
    END;
  SET O_NEW_STATE_ID = NULL;
  SET O_MSGCODE = 0;
  SET O_RESERVED = NULL;
  SET v_current = I_CURRENT_STATE_ID;
  WHILE v_try < 3 DO
    SET v_try = v_try + 1;
    -- The lineage copied is the current state's own, whatever lineage the caller named.
    SET v_lineage = NULL;
    SELECT LINEAGE_NAME INTO v_lineage FROM VYR.STATES WHERE STATE_ID = v_current;
    IF v_lineage IS NULL THEN
      SET O_MSGCODE = -20172;
      SET O_RESERVED = 'State ' || RTRIM(CHAR(v_current)) || ' not found';
      RETURN -1;
    END IF;
    SET v_new = NEXT VALUE FOR VYR.STATE_ID_GENERATOR;
    INSERT INTO VYR.STATES (STATE_ID, OWNER, CREATION_TIME, CLOSING_TIME, PARENT_STATE_ID, LINEAGE_NAME)
      VALUES (v_new, RTRIM(USER), CURRENT TIMESTAMP, CURRENT TIMESTAMP, v_current, v_new);
    -- An update that changes nothing keeps the current lineage's rows locked to the end
    -- of the unit of work.
    UPDATE VYR.STATE_LINEAGES SET LINEAGE_ID = LINEAGE_ID WHERE LINEAGE_NAME = v_lineage AND LINEAGE_ID <= v_current;
    INSERT INTO VYR.STATE_LINEAGES (LINEAGE_NAME, LINEAGE_ID)
      SELECT v_new, LINEAGE_ID FROM VYR.STATE_LINEAGES WHERE LINEAGE_NAME = v_lineage AND LINEAGE_ID <= v_current;
    INSERT INTO VYR.STATE_LINEAGES (LINEAGE_NAME, LINEAGE_ID) VALUES (v_new, v_new);
    -- The default version moves only from the state the branch was made on; the views
    -- move it for every editor of the default version, so no owner test stands here.
    UPDATE VYR.VERSIONS SET STATE_ID = v_new WHERE OWNER = 'VYR' AND NAME = 'DEFAULT' AND STATE_ID = v_current;
    GET DIAGNOSTICS v_rows = ROW_COUNT;
    IF v_rows = 1 THEN
      SET O_NEW_STATE_ID = v_new;
      RETURN 0;
    END IF;
    -- Another connection moved the default version: branch from where it is now (the
    -- state of the failed attempt stays).
    SET v_current = NULL;
    SELECT STATE_ID INTO v_current FROM VYR.VERSIONS WHERE OWNER = 'VYR' AND NAME = 'DEFAULT';
    IF v_current IS NULL THEN
      SET O_MSGCODE = -20126;
      SET O_RESERVED = 'Version VYR.DEFAULT not found';
      RETURN -1;
    END IF;
  END WHILE;
  SET O_MSGCODE = -20174;
  SET O_RESERVED = 'The DEFAULT version continues to be modified. Commit, rollback or re-execute the last statement to proceed.';
  RETURN -1;
END P1
