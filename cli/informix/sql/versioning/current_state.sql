-- The session's current state, else the state of the admin's DEFAULT version.
CREATE FUNCTION {routine} ()
  RETURNING BIGINT AS current_state;
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE GLOBAL C_default_version VARCHAR(32) DEFAULT 'DEFAULT';
  DEFINE GLOBAL G_current_state_id BIGINT DEFAULT NULL;
  DEFINE l_state_id BIGINT;
  IF G_current_state_id IS NOT NULL THEN
    RETURN G_current_state_id;
  END IF;
  SELECT state_id INTO l_state_id FROM vyr.versions WHERE name = C_default_version AND owner = C_vyr_dba;
  RETURN l_state_id;
END FUNCTION;
