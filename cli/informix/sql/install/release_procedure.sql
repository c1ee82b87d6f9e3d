-- The release of the installed routine set, fixed when it is created.
CREATE PROCEDURE {routine} ()
  RETURNING INTEGER;
  DEFINE release INTEGER;
  LET release = {release};
  RETURN release;
END PROCEDURE;
