-- 0 unless the session's current version is the admin's DEFAULT.
CREATE FUNCTION {routine} ()
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL G_default_version_set BOOLEAN DEFAULT 'f';
  IF G_default_version_set = 't' THEN
    RETURN -20025, 'Cannot modify archiving tables in the DEFAULT version.';
  END IF;
  RETURN 0, NULL;
END FUNCTION;
