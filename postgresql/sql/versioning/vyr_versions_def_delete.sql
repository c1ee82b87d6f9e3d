-- Only the owner or the admin deletes a version; DEFAULT and parents stay.
DECLARE
  sql_code        integer;
  l_current_user  varchar(32);
  child_count     integer;
BEGIN
  sql_code := 0;
  IF UPPER(schemaVal) = UPPER('{{ADMIN}}') AND
     nameVal   = 'DEFAULT' THEN
    sql_code := -25;
    RETURN sql_code;
  END IF;
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND l_current_user <> LOWER(schemaVal) THEN
    RETURN -25;
  END IF;
  SELECT COUNT(*) INTO child_count FROM {{VERSIONS}} v
   WHERE   v.parent_name = nameVal AND
           LOWER(v.parent_owner) = LOWER(schemaVal);
  IF child_count > 0 THEN
    RETURN -285;
  END IF;
  DELETE FROM {{VERSIONS}}
   WHERE  LOWER(owner) = LOWER(schemaVal) AND name = nameVal;
  RETURN sql_code;
END;
