-- A user creates versions in his own name only, under a version id the connection drew
-- (used up here); the admin in anyone's, under any id. A name holding '.' could never
-- be named again (the dot parts owner from name): -171 before anything is stored.
-- A version opens its state and the states below it to its owner's reads, so a user's
-- version goes only on a state the user may read without it (its own, or one at or
-- below a version the user may read, such as the parent's): -25 otherwise.
DECLARE
  local_version_name  {{VERSIONS}}.name%TYPE;
  suffix              integer;
  found_name          integer;
  l_current_user      varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND l_current_user <> LOWER(schemaVal) THEN
    RETURN -25;
  END IF;
  IF strpos(nameVal, '.') > 0 THEN
    RETURN -171;
  END IF;
  IF l_current_user <> '{{ADMIN}}' AND NOT vyr.vyr_state_readable(stateIdVal) THEN
    RAISE NOTICE 'State % may not be read.', stateIdVal;
    RETURN -25;
  END IF;
  IF NOT vyr.vyr_id_draw_take(9, versionIdVal) THEN
    RAISE NOTICE 'Version id % was not drawn by this connection.', versionIdVal;
    RETURN -25;
  END IF;
  -- Each candidate's length is checked before it goes into the 64-character variable.
  suffix := 0;
  LOOP
    IF suffix = 0 THEN
      local_version_name := TRIM (BOTH ' ' FROM nameVal);
    ELSE
      IF CHAR_LENGTH(TRIM(BOTH ' ' FROM nameVal) || suffix) > 64 THEN
        RAISE EXCEPTION 'Unable to generate a name for %', nameVal;
      END IF;
      local_version_name := TRIM(BOTH ' ' FROM nameVal) || suffix;
    END IF;
    SELECT 1 INTO found_name FROM {{VERSIONS}}
     WHERE name = local_version_name AND owner = LOWER(schemaVal);
    IF NOT FOUND THEN
      INSERT INTO {{VERSIONS}} (name, owner, version_id, status, state_id, description, parent_name,
          parent_owner, parent_version_id, creation_time)
      VALUES (local_version_name, LOWER(schemaVal), versionIdVal, statusVal, stateIdVal, descVal, pNameVal,
          LOWER(pSchemaVal), pVersionIdVal, dateVal);
      EXIT;
    ELSIF nameRuleVal = 1 THEN
      suffix := suffix + 1;
    ELSE
      RAISE EXCEPTION 'Version % already exists.', nameVal;
    END IF;
  END LOOP;
  RETURN 0;
END;
