-- A registered table marked changed in a state of the user's (any for the admin); a mark
-- already there is no failure.
CREATE FUNCTION {routine} (i_registration_id INTEGER, i_state_id BIGINT)
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE ret_code INTEGER;
  DEFINE l_owner VARCHAR(32);
  ON EXCEPTION SET ret_code
    IF ret_code = -239 OR ret_code = -268 THEN
      RETURN 0, NULL;
    END IF;
    IF ret_code = -275 THEN
      RETURN -20025, 'No INSERT permission.';
    END IF;
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in VERSIONS_DEF_MVTABLE_MODIFIED routine.';
  END EXCEPTION;
  LET l_owner = NULL;
  SELECT owner INTO l_owner FROM vyr.states WHERE state_id = i_state_id;
  IF l_owner IS NULL THEN
    RETURN -20172, 'State ( ' || i_state_id || ' ) not found.';
  END IF;
  IF l_owner <> USER AND USER <> C_vyr_dba THEN
    RETURN -20025, 'Not owner of state ( ' || i_state_id || ' ) .';
  END IF;
  INSERT INTO vyr.mvtables_modified (state_id, registration_id)
    SELECT i_state_id, i_registration_id FROM vyr.version
      WHERE NOT EXISTS (SELECT 1 FROM vyr.mvtables_modified
        WHERE state_id = i_state_id AND registration_id = i_registration_id);
  RETURN 0, NULL;
END FUNCTION;
