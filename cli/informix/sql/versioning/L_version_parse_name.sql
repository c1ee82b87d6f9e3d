-- A version name's database, owner and name: "[database:]owner.name", or a name alone of
-- the current user.
CREATE FUNCTION {routine} (i_version_name VARCHAR(255))
  RETURNING VARCHAR(128), VARCHAR(128), VARCHAR(128);
  DEFINE l_point INTEGER;
  DEFINE l_colon INTEGER;
  DEFINE l_database VARCHAR(128);
  DEFINE l_owner VARCHAR(128);
  DEFINE l_name VARCHAR(128);
  LET l_database = NULL;
  LET l_point = QO_INSTR(i_version_name, '.');
  IF l_point = 0 THEN
    RETURN NULL, USER, i_version_name;
  END IF;
  LET l_owner = SUBSTR(i_version_name, 1, l_point - 1);
  LET l_name = SUBSTR(i_version_name, l_point + 1);
  LET l_colon = QO_INSTR(l_owner, ':');
  IF l_colon > 0 THEN
    LET l_database = SUBSTR(l_owner, 1, l_colon - 1);
    LET l_owner = SUBSTR(l_owner, l_colon + 1);
  END IF;
  RETURN l_database, l_owner, l_name;
END FUNCTION;
