-- 0 when the version exists, is not the admin's DEFAULT, and the user owns it or is the
-- admin.
CREATE FUNCTION {routine} (i_version_name VARCHAR(128))
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE GLOBAL C_default_version VARCHAR(32) DEFAULT 'DEFAULT';
  DEFINE ret_code INTEGER;
  DEFINE l_database VARCHAR(128);
  DEFINE l_owner VARCHAR(128);
  DEFINE l_name VARCHAR(128);
  DEFINE l_found INTEGER;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in VERSIONS_DEF_MODIFIABLE routine.';
  END EXCEPTION;
  CALL L_version_parse_name (i_version_name) RETURNING l_database, l_owner, l_name;
  IF l_owner = C_vyr_dba AND l_name = C_default_version THEN
    RETURN -20025, 'The default version may not be deleted or renamed.';
  END IF;
  IF USER <> C_vyr_dba AND USER <> l_owner THEN
    RETURN -20025, 'Not a DBA or the owner of the specified version.';
  END IF;
  SELECT COUNT(*) INTO l_found FROM vyr.versions WHERE owner = l_owner AND name = l_name;
  IF l_found = 0 THEN
    RETURN -20126, 'Version ( ' || i_version_name || ' ) does not exist.';
  END IF;
  RETURN 0, NULL;
END FUNCTION;
