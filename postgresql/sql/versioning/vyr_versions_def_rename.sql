DECLARE
  sql_code        integer;
  l_current_user  varchar(32);
BEGIN
  IF UPPER(schemaVal)  = UPPER('{{ADMIN}}') AND
     oldNameVal = 'DEFAULT' THEN
    RETURN -25;
  END IF;
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND l_current_user <> LOWER(schemaVal) THEN
    RETURN -25;
  END IF;
  UPDATE {{VERSIONS}} SET name = newNameVal
   WHERE owner = LOWER(schemaVal) AND name = oldNameVal;
  GET DIAGNOSTICS sql_code = ROW_COUNT;
  RETURN sql_code;
END;
