-- 0 when the state exists and the user owns it or is the admin.
CREATE FUNCTION {routine} (i_state_wanted_id BIGINT)
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE ret_code INTEGER;
  DEFINE l_owner VARCHAR(32);
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in STATE_DEF_MODIFIABLE routine.';
  END EXCEPTION;
  SELECT owner INTO l_owner FROM vyr.states WHERE state_id = i_state_wanted_id;
  IF DBINFO('sqlca.sqlerrd2') = 0 THEN
    RETURN -20172, 'State ( ' || i_state_wanted_id || ' ) not found.';
  END IF;
  IF USER <> l_owner AND USER <> C_vyr_dba THEN
    RETURN -20025, 'Not owner of state ( ' || i_state_wanted_id || ' ) .';
  END IF;
  RETURN 0, NULL;
END FUNCTION;
