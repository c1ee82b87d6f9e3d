-- A version of the user's renamed, its children's parent name with it.
CREATE FUNCTION {routine} (i_owner VARCHAR(128), i_old_name VARCHAR(128), i_new_name VARCHAR(128))
  RETURNING INTEGER, VARCHAR(255);
  DEFINE ret_code INTEGER;
  DEFINE err_msg VARCHAR(255);
  DEFINE l_database VARCHAR(128);
  DEFINE l_owner VARCHAR(128);
  DEFINE l_name VARCHAR(128);
  DEFINE l_taken INTEGER;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in VERSIONS_DEF_RENAME routine.';
  END EXCEPTION;
  CALL L_version_parse_name (i_old_name) RETURNING l_database, l_owner, l_name;
  CALL L_version_user_can_modify (i_owner || '.' || l_name) RETURNING ret_code, err_msg;
  IF ret_code <> 0 THEN
    RETURN ret_code, err_msg;
  END IF;
  LET l_taken = 0;
  BEGIN
    ON EXCEPTION IN (-239, -268)
      LET l_taken = 1;
    END EXCEPTION WITH RESUME;
    UPDATE vyr.versions SET name = i_new_name WHERE owner = i_owner AND name = i_old_name;
  END;
  IF l_taken = 1 THEN
    RETURN -20177, 'A version named ( ' || i_new_name || ' ) already exists.';
  END IF;
  UPDATE vyr.versions SET parent_name = i_new_name WHERE parent_owner = i_owner AND parent_name = i_old_name;
  RETURN 0, NULL;
END FUNCTION;
