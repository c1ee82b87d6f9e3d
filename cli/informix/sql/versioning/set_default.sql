-- The session back at its start: the admin's DEFAULT, no edit session.
CREATE FUNCTION {routine} ()
  RETURNING INTEGER, VARCHAR(255);
  DEFINE GLOBAL G_current_state_id BIGINT DEFAULT NULL;
  DEFINE GLOBAL G_edit_mode_default BOOLEAN DEFAULT 't';
  DEFINE GLOBAL G_default_version_set BOOLEAN DEFAULT 'f';
  DEFINE GLOBAL G_version_owner VARCHAR(32) DEFAULT 'vyr';
  DEFINE GLOBAL G_version_name VARCHAR(64) DEFAULT 'DEFAULT';
  DEFINE GLOBAL G_edit_state INTEGER DEFAULT 1;
  LET G_current_state_id = NULL;
  LET G_edit_mode_default = 't';
  LET G_default_version_set = 'f';
  LET G_version_owner = 'vyr';
  LET G_version_name = 'DEFAULT';
  LET G_edit_state = 1;
  RETURN 0, NULL;
END FUNCTION;
