DECLARE
  l_current_user varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND l_current_user <> LOWER(schemaVal) THEN
    RETURN -25;
  END IF;
  UPDATE {{VERSIONS}} SET status = statusVal, description = descVal
   WHERE owner = LOWER(schemaVal) AND name = nameVal;
  RETURN 0;
END;
