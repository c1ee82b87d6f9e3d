-- Table locks of a comma-separated list of registrations, in its order: the first refusal
-- stops the list with its code (the locks before it stay, the caller's commit or
-- rollback decides); any failure is answered with its code.
CREATE FUNCTION {routine} (i_vyrid INTEGER, i_regid_list LVARCHAR, i_lock_type VARCHAR(1))
  RETURNING INTEGER, VARCHAR(255);
  DEFINE l_regid_list LIST (INTEGER NOT NULL);
  DEFINE l_regid INTEGER;
  DEFINE ret_code INTEGER;
  DEFINE err_msg VARCHAR(255);
  ON EXCEPTION SET ret_code
    LET err_msg = 'Error ( ' || ret_code || ' ) in TABLE_LOCK_LIST_DEF_INSERT routine.';
    RETURN ret_code, err_msg;
  END EXCEPTION;
  LET l_regid_list = 'LIST { ' || i_regid_list || ' } ';
  FOREACH SELECT * INTO l_regid FROM TABLE (l_regid_list)
    LET ret_code = {insert_table_lock} (i_vyrid, l_regid, i_lock_type);
    IF ret_code < 0 THEN
      LET err_msg = 'Error ( ' || ret_code || ' ) executing TABLE_LOCK_DEF_INSERT routine.';
      RETURN ret_code, err_msg;
    END IF;
  END FOREACH;
  RETURN 0, NULL;
END FUNCTION;
