-- The spatial references locked until the caller's transaction ends.
CREATE PROCEDURE {routine} ()
  LOCK TABLE {spatial_references} IN EXCLUSIVE MODE;
END PROCEDURE;
