-- The next row id of a registered table from its id generator; -20169 when the table has
-- none, -20066 for a missing owner or registration, every other failure -20051.
CREATE FUNCTION {routine} (i_owner_name VARCHAR(32), i_registration_id INTEGER)
  RETURNING INTEGER AS ret_code, VARCHAR(255) AS err_msg, BIGINT AS rowid;
  DEFINE ret_code INTEGER;
  DEFINE l_function_name VARCHAR(128);
  DEFINE l_base_id BIGINT;
  DEFINE l_num_ids BIGINT;
  ON EXCEPTION SET ret_code
    IF ret_code = -674 THEN
      RETURN -20169, 'No VYR ROWID column.', NULL;
    END IF;
    RETURN -20051, 'Error ( ' || ret_code || ' ) in {routine} routine.', NULL;
  END EXCEPTION;
  IF i_owner_name IS NULL OR LENGTH(TRIM(i_owner_name)) = 0 THEN
    RETURN -20066, 'Invalid input parameter (i_owner_name).', NULL;
  END IF;
  IF i_registration_id IS NULL THEN
    RETURN -20066, 'Invalid input parameter (i_registration_id).', NULL;
  END IF;
  LET l_function_name = TRIM(i_owner_name) || '.i' || i_registration_id || '_get_ids';
  EXECUTE FUNCTION l_function_name (2, 1) INTO l_base_id, l_num_ids;
  RETURN 0, NULL, l_base_id;
END FUNCTION;
