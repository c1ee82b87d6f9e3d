-- A version name's owner and name, checked: an owner of at most 32 characters, a name of
-- 1 to 64 (-20171 otherwise, with NULL owner and name).
CREATE FUNCTION {routine} (i_version_name VARCHAR(128))
  RETURNING INTEGER, VARCHAR(255), VARCHAR(128), VARCHAR(128);
  DEFINE ret_code INTEGER;
  DEFINE l_point INTEGER;
  DEFINE l_owner VARCHAR(128);
  DEFINE l_name VARCHAR(128);
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in PARSE_OWNER_VERSION_NAME routine.', NULL, NULL;
  END EXCEPTION;
  LET l_point = qo_instr(i_version_name, '.');
  IF l_point > 0 THEN
    LET l_owner = SUBSTR(i_version_name, 1, l_point - 1);
    LET l_name = SUBSTR(i_version_name, l_point + 1);
  ELSE
    LET l_owner = USER;
    LET l_name = i_version_name;
  END IF;
  IF LENGTH(l_owner) > 32 OR l_name IS NULL OR LENGTH(l_name) = 0 OR LENGTH(l_name) > 64 THEN
    RETURN -20171, 'Invalid version name ( ' || i_version_name || ' ) .', NULL, NULL;
  END IF;
  RETURN 0, NULL, l_owner, l_name;
END FUNCTION;
