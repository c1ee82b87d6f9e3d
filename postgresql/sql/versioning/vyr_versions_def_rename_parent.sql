-- Follows a rename of the caller's own version (or any, for the admin).
DECLARE
  sql_code        integer;
  l_current_user  varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND l_current_user <> LOWER(schemaVal) THEN
    RETURN -25;
  END IF;
  UPDATE {{VERSIONS}} SET parent_name = newNameVal
   WHERE parent_owner= LOWER(schemaVal)
     AND parent_name = oldNameVal;
  GET DIAGNOSTICS sql_code = ROW_COUNT;
  RETURN sql_code;
END;
