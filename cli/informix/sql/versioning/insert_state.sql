-- A child state of the calling session's own connection with its lineage rows and a
-- mark: the parent's lineage when it has no child in it yet, else a new lineage named by
-- the state's own id over the parent's ancestors. A state born closed (2) is closed at
-- its creation time.
CREATE FUNCTION {routine} (i_parent_state_id BIGINT, i_parent_lineage_name BIGINT, i_open_or_closed INTEGER,
    i_vyr_id INTEGER)
  RETURNING INTEGER, VARCHAR(255), BIGINT, BIGINT, VARCHAR(255);
  DEFINE GLOBAL C_state_is_closed INTEGER DEFAULT 2;
  DEFINE ret_code INTEGER;
  DEFINE sql_code INTEGER;
  DEFINE own INTEGER;
  DEFINE l_new_state_id BIGINT;
  DEFINE l_lineage_name BIGINT;
  DEFINE l_new_lineage INTEGER;
  DEFINE l_creation_time DATETIME YEAR TO SECOND;
  DEFINE l_closing_time DATETIME YEAR TO SECOND;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in STATE_DEF_INSERT routine.', NULL, NULL, NULL;
  END EXCEPTION;
  SELECT COUNT(*) INTO own FROM {process_information} WHERE vyr_id = i_vyr_id AND spid = DBINFO('sessionid');
  IF own = 0 THEN
    RETURN -20025, 'Connection ( ' || i_vyr_id || ' ) is not this session''s own.', NULL, NULL, NULL;
  END IF;
  LET l_creation_time = CURRENT YEAR TO SECOND;
  LET l_closing_time = NULL;
  IF i_open_or_closed = C_state_is_closed THEN
    LET l_closing_time = l_creation_time;
  END IF;
  SELECT vyr.state_id_generator.NEXTVAL INTO l_new_state_id FROM vyr.version;
  LET l_lineage_name = i_parent_lineage_name;
  LET l_new_lineage = 0;
  BEGIN
    ON EXCEPTION SET sql_code
      IF sql_code = -391 THEN
        RETURN -391, 'Cannot insert a null into column.', NULL, NULL, NULL;
      END IF;
      IF sql_code = -275 THEN
        RETURN -20025, 'No INSERT permission.', NULL, NULL, NULL;
      END IF;
      IF sql_code <> -239 AND sql_code <> -268 THEN
        RETURN sql_code, 'Error ( ' || sql_code || ' ) in STATE_DEF_INSERT routine.', NULL, NULL, NULL;
      END IF;
      LET l_lineage_name = l_new_state_id;
      LET l_new_lineage = 1;
      INSERT INTO vyr.states (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name)
        VALUES (l_new_state_id, USER, l_creation_time, l_closing_time, i_parent_state_id, l_lineage_name);
    END EXCEPTION;
    INSERT INTO vyr.states (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name)
      VALUES (l_new_state_id, USER, l_creation_time, l_closing_time, i_parent_state_id, i_parent_lineage_name);
  END;
  IF l_new_lineage = 1 THEN
    UPDATE vyr.state_lineages SET lineage_id = lineage_id
      WHERE lineage_name = i_parent_lineage_name AND lineage_id <= i_parent_state_id;
    INSERT INTO vyr.state_lineages (lineage_name, lineage_id)
      SELECT l_lineage_name, lineage_id FROM vyr.state_lineages
        WHERE lineage_name = i_parent_lineage_name AND lineage_id <= i_parent_state_id;
  END IF;
  INSERT INTO vyr.state_lineages (lineage_name, lineage_id) VALUES (l_lineage_name, l_new_state_id);
  LET ret_code = vyr.insert_state_lock (i_vyr_id, l_new_state_id, 'Y', 'M');
  IF ret_code <> 0 THEN
    RETURN ret_code, 'Error ( ' || ret_code || ' ) inserting state lock.', NULL, NULL, NULL;
  END IF;
  RETURN 0, NULL, l_new_state_id, l_lineage_name, l_creation_time || '';
END FUNCTION;
