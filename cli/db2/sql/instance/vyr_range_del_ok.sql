CREATE PROCEDURE VYR.vyr_range_del_ok (
  IN I_START_STATE_ID BIGINT,
  IN I_END_STATE_ID BIGINT,
  OUT O_MSGCODE INTEGER,
  OUT O_RESERVED VARCHAR(1024))
LANGUAGE SQL
P1: BEGIN
  DECLARE SQLCODE INTEGER DEFAULT 0;
  DECLARE SQLSTATE CHAR(5) DEFAULT '00000';
  DECLARE v_code INTEGER DEFAULT 0;
  DECLARE v_state CHAR(5);
  DECLARE v_done INTEGER DEFAULT 0;
  DECLARE v_id BIGINT;
  DECLARE v_parent BIGINT;
  DECLARE v_owner VARCHAR(32);
  DECLARE v_prev_parent BIGINT;
  DECLARE v_prev_id BIGINT;
  DECLARE v_start_met INTEGER DEFAULT 0;
  DECLARE v_end_met INTEGER DEFAULT 0;
  DECLARE v_version VARCHAR(64);
  -- The start state and, repeatedly, the states whose parent is in the set.
  DECLARE c_tree CURSOR FOR
    WITH tree (STATE_ID, PARENT_STATE_ID, OWNER) AS (SELECT STATE_ID, PARENT_STATE_ID, OWNER
      FROM VYR.STATES WHERE STATE_ID = I_START_STATE_ID UNION ALL SELECT s.STATE_ID, s.PARENT_STATE_ID, s.OWNER
      FROM VYR.STATES s, tree t WHERE s.PARENT_STATE_ID = t.STATE_ID AND s.STATE_ID <> s.PARENT_STATE_ID) SELECT
      STATE_ID, PARENT_STATE_ID, OWNER FROM tree ORDER BY PARENT_STATE_ID;
  DECLARE CONTINUE HANDLER FOR NOT FOUND
    SET v_done = 1;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
    BEGIN
      SET (v_code, v_state) = (SQLCODE, SQLSTATE);
      SET O_MSGCODE = CASE WHEN v_state IN ('42501', '42502') THEN -20025 ELSE v_code END;
      SET O_RESERVED = 'Unexpected error happened, failed to read the states';
      RETURN 0;
    END;
  -- O_MSGCODE stays as the caller set it when every test passes; it presets 0.
  OPEN c_tree;
  FETCH c_tree INTO v_id, v_parent, v_owner;
  WHILE v_done = 0 DO
    IF v_prev_id IS NOT NULL AND (v_parent = v_prev_parent OR v_prev_id = I_END_STATE_ID) THEN
      SET O_MSGCODE = -20175;
      SET O_RESERVED = 'End State may not have children';
      CLOSE c_tree;
      RETURN 0;
    END IF;
    IF UPPER(RTRIM(USER)) <> 'VYR' AND UPPER(RTRIM(v_owner)) <> UPPER(RTRIM(USER)) THEN
      SET O_MSGCODE = -20025;
      SET O_RESERVED = 'Not owner of state ' || RTRIM(CHAR(v_id));
      CLOSE c_tree;
      RETURN 0;
    END IF;
    SET v_version = NULL;
    SELECT NAME INTO v_version FROM VYR.VERSIONS WHERE STATE_ID = v_id FETCH FIRST 1 ROW ONLY;
    SET v_done = 0;
    IF v_version IS NOT NULL THEN
      SET O_MSGCODE = -20179;
      SET O_RESERVED = 'State ' || RTRIM(CHAR(v_id)) || ' is used by version ' || RTRIM(v_version);
      CLOSE c_tree;
      RETURN 0;
    END IF;
    IF v_id = I_START_STATE_ID THEN
      SET v_start_met = 1;
    END IF;
    IF v_id = I_END_STATE_ID THEN
      SET v_end_met = 1;
    END IF;
    -- The previous parent has the width of state ids.
    SET v_prev_parent = v_parent;
    SET v_prev_id = v_id;
    FETCH c_tree INTO v_id, v_parent, v_owner;
  END WHILE;
  CLOSE c_tree;
  IF v_start_met = 0 OR v_end_met = 0 THEN
    SET O_MSGCODE = -20179;
    SET O_RESERVED = 'Start or End state is missing';
  END IF;
  RETURN 0;
END P1
