-- Compare-and-set of a version's state. Anyone may move a public version (status 1);
-- private and protected ones move for their owner or the admin only. A version only
-- ever points at a state that exists (-172 otherwise). A user other than the admin moves
-- a version only to a state it may read, and another user's version only forward: to a
-- state that descends from the version's current one (a post or a save). Onto another
-- user's state it moves a version only where a public version that the admin or the
-- state's owner keeps there has opened the state already: not where only that user's
-- private or protected versions stand, and not the admin's or the state owner's public
-- version (DEFAULT), which would open the state to everyone's writes. A version someone
-- else made on the state, the mover's own included, lifts nothing. -25 otherwise.
DECLARE
  sql_code        integer;
  l_current_user  varchar(32);
  l_user          text;
  l_target        vyr.vyr_states%ROWTYPE;
BEGIN
  SELECT INTO l_current_user session_user;
  l_user := lower(l_current_user);
  IF l_current_user <> '{{ADMIN}}' AND l_current_user <> LOWER(schemaVal) AND
     EXISTS (SELECT 1 FROM {{VERSIONS}} WHERE owner = LOWER(schemaVal) AND name = nameVal AND status <> 1) THEN
    RETURN -25;
  END IF;
  SELECT * INTO l_target FROM vyr.vyr_states WHERE state_id = newStateIdVal;
  IF NOT FOUND THEN
    RETURN -172;
  END IF;
  IF l_current_user <> '{{ADMIN}}' THEN
    IF NOT vyr.vyr_state_readable(newStateIdVal) THEN
      RAISE NOTICE 'State % may not be read.', newStateIdVal;
      RETURN -25;
    END IF;
    IF l_target.owner <> l_user
       AND NOT EXISTS (SELECT 1 FROM {{VERSIONS}} WHERE state_id = newStateIdVal AND status = 1
                          AND (owner = '{{ADMIN}}' OR owner = l_target.owner))
       AND (EXISTS (SELECT 1 FROM {{VERSIONS}} WHERE state_id = newStateIdVal AND status <> 1 AND owner <> l_user)
            OR EXISTS (SELECT 1 FROM {{VERSIONS}} WHERE owner = LOWER(schemaVal) AND name = nameVal AND status = 1
                          AND (owner = '{{ADMIN}}' OR owner = l_target.owner))) THEN
      RAISE NOTICE 'State % belongs to another user.', newStateIdVal;
      RETURN -25;
    END IF;
    IF l_user <> LOWER(schemaVal) AND newStateIdVal <> oldStateIdVal AND
       NOT (oldStateIdVal < newStateIdVal AND EXISTS (SELECT 1 FROM vyr.vyr_state_lineages
                                                       WHERE lineage_name = l_target.lineage_name
                                                         AND lineage_id = oldStateIdVal)) THEN
      RAISE NOTICE 'State % does not descend from state %.', newStateIdVal, oldStateIdVal;
      RETURN -25;
    END IF;
  END IF;
  UPDATE {{VERSIONS}} SET state_id = newStateIdVal
   WHERE owner = LOWER(schemaVal)
     AND name = nameVal AND state_id = oldStateIdVal;
  GET DIAGNOSTICS sql_code = ROW_COUNT;
  RETURN sql_code;
END;
