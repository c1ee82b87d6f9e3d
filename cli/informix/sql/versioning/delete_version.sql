-- A version of the user's removed: never the admin's DEFAULT, the session's current
-- version or a version with children.
CREATE FUNCTION {routine} (i_version_name VARCHAR(128))
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL G_version_owner VARCHAR(32) DEFAULT 'vyr';
  DEFINE GLOBAL G_version_name VARCHAR(64) DEFAULT 'DEFAULT';
  DEFINE ret_code INTEGER;
  DEFINE err_msg VARCHAR(255);
  DEFINE l_owner VARCHAR(128);
  DEFINE l_name VARCHAR(128);
  DEFINE l_children INTEGER;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in VERSIONS_DEF_DELETE routine.';
  END EXCEPTION;
  IF i_version_name IS NULL THEN
    RETURN -20066, 'Version name cannot be NULL.';
  END IF;
  CALL L_version_user_can_modify (i_version_name) RETURNING ret_code, err_msg;
  IF ret_code <> 0 THEN
    RETURN ret_code, err_msg;
  END IF;
  CALL parse_owner_version (i_version_name) RETURNING ret_code, err_msg, l_owner, l_name;
  IF ret_code <> 0 THEN
    RETURN ret_code, err_msg;
  END IF;
  IF l_owner = G_version_owner AND l_name = G_version_name THEN
    RETURN -20553, 'Version cannot be deleted as it is in use.';
  END IF;
  SELECT COUNT(*) INTO l_children FROM vyr.versions WHERE parent_owner = l_owner AND parent_name = l_name;
  IF l_children > 0 THEN
    RETURN -20285, 'Version cannot be deleted as it has children';
  END IF;
  DELETE FROM vyr.versions WHERE owner = l_owner AND name = l_name;
  RETURN 0, NULL;
END FUNCTION;
