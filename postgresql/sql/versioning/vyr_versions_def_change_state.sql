-- Compare-and-set of a version's state. Anyone may move a public version (status 1);
-- private and protected ones move for their owner or the admin only. A version only
-- ever points at a state that exists (-172 otherwise).
DECLARE
  sql_code        integer;
  l_current_user  varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND l_current_user <> LOWER(schemaVal) AND
     EXISTS (SELECT 1 FROM {{VERSIONS}} WHERE owner = LOWER(schemaVal) AND name = nameVal AND status <> 1) THEN
    RETURN -25;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM vyr.vyr_states WHERE state_id = newStateIdVal) THEN
    RETURN -172;
  END IF;
  UPDATE {{VERSIONS}} SET state_id = newStateIdVal
   WHERE owner = LOWER(schemaVal)
     AND name = nameVal AND state_id = oldStateIdVal;
  GET DIAGNOSTICS sql_code = ROW_COUNT;
  RETURN sql_code;
END;
