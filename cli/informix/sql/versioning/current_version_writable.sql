-- 0 when the session may write in its current version's state: not protected from the
-- user, a state of the user's (or any for the admin), still open.
CREATE FUNCTION {routine} ()
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL C_vyr_dba VARCHAR(128) DEFAULT 'vyr';
  DEFINE GLOBAL G_protected BOOLEAN DEFAULT 'f';
  DEFINE ret_code INTEGER;
  DEFINE l_state_id BIGINT;
  DEFINE l_owner VARCHAR(32);
  DEFINE l_closing_time DATETIME YEAR TO SECOND;
  ON EXCEPTION SET ret_code
    RETURN ret_code, 'Error ( ' || ret_code || ' ) in VERSIONS_DEF_WRITABLE routine.';
  END EXCEPTION;
  IF G_protected = 't' THEN
    RETURN -20025, 'Version is protected and you are not the owner.';
  END IF;
  LET l_state_id = vyr.current_state ();
  LET l_owner = NULL;
  SELECT owner, closing_time INTO l_owner, l_closing_time FROM vyr.states WHERE state_id = l_state_id;
  IF l_owner IS NULL THEN
    RETURN -20172, 'State ( ' || l_state_id || ' ) not found.';
  END IF;
  IF l_owner <> USER AND USER <> C_vyr_dba THEN
    RETURN -20025, 'Not owner of state ( ' || l_state_id || ' ) .';
  END IF;
  IF l_closing_time IS NOT NULL THEN
    RETURN -20025, 'State ( ' || l_state_id || ' ) is closed.';
  END IF;
  RETURN 0, NULL;
END FUNCTION;
