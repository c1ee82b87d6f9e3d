-- A version row of the user's own (the admin may name any owner): with name rule 2 the
-- name as given (-20177 when taken), else the first free name of the given one followed
-- by 1, 2, ..., never past 64 characters.
CREATE FUNCTION {routine} (i_version_name VARCHAR(64), i_version_owner VARCHAR(32), i_version_status INTEGER,
    i_version_id INTEGER, i_version_state_id BIGINT, i_version_description VARCHAR(65),
    i_version_parent_name VARCHAR(128), i_version_parent_owner VARCHAR(32), i_parent_version_id INTEGER,
    i_name_rule INTEGER)
  RETURNING INTEGER, VARCHAR(255), VARCHAR(128);
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE ret_code INTEGER;
  DEFINE l_candidate VARCHAR(128);
  DEFINE l_suffix INTEGER;
  DEFINE l_taken INTEGER;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in VERSIONS_DEF_INSERT routine.', NULL;
  END EXCEPTION;
  IF i_version_owner <> USER AND USER <> C_vyr_dba THEN
    RETURN -20025, 'Not owner of version ( ' || i_version_owner || '.' || i_version_name || ' ) .', NULL;
  END IF;
  LET l_candidate = i_version_name;
  LET l_suffix = 0;
  WHILE 1 = 1
    LET l_taken = 0;
    BEGIN
      ON EXCEPTION IN (-239, -268)
        LET l_taken = 1;
      END EXCEPTION WITH RESUME;
      INSERT INTO vyr.versions (name, owner, version_id, status, state_id, description, parent_name, parent_owner,
          parent_version_id, creation_time)
        VALUES (l_candidate, i_version_owner, i_version_id, i_version_status, i_version_state_id,
          i_version_description, i_version_parent_name, i_version_parent_owner, i_parent_version_id,
          CURRENT YEAR TO SECOND);
    END;
    IF l_taken = 0 THEN
      RETURN 0, NULL, l_candidate;
    END IF;
    IF i_name_rule = 2 THEN
      RETURN -20177, 'Version ( ' || i_version_name || ' ) already exists.', NULL;
    END IF;
    LET l_suffix = l_suffix + 1;
    LET l_candidate = RTRIM(i_version_name) || l_suffix;
    IF LENGTH(l_candidate) > 64 THEN
      RETURN -20177, 'Unable to generate a name for ' || i_version_name || '.', NULL;
    END IF;
  END WHILE;
END FUNCTION;
