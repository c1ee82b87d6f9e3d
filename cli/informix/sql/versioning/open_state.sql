-- A state of the user's opened again; the second value is that time.
CREATE FUNCTION {routine} (i_state_id BIGINT)
  RETURNING INTEGER, VARCHAR(255);
  DEFINE ret_code INTEGER;
  DEFINE err_msg VARCHAR(255);
  DEFINE l_now DATETIME YEAR TO SECOND;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in STATE_DEF_OPEN routine.';
  END EXCEPTION;
  LET l_now = CURRENT YEAR TO SECOND;
  CALL L_state_user_can_modify (i_state_id) RETURNING ret_code, err_msg;
  IF ret_code <> 0 THEN
    RETURN ret_code, err_msg;
  END IF;
  UPDATE vyr.states SET closing_time = NULL WHERE state_id = i_state_id;
  RETURN 0, l_now || '';
END FUNCTION;
