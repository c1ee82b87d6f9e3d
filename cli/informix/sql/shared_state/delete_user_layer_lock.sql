-- Every layer lock of a connection: by its own session, or by anyone
-- once the session list no longer holds its session.
CREATE PROCEDURE {routine} (vyrIdVal INTEGER)
  DEFINE holder_spid INTEGER;
  DEFINE alive INTEGER;
  LET holder_spid = NULL;
  SELECT spid INTO holder_spid FROM {process_information} WHERE vyr_id = vyrIdVal;
  IF holder_spid IS NOT NULL AND holder_spid <> DBINFO('sessionid') THEN
    SELECT COUNT(*) INTO alive FROM sysmaster:informix.syssessions WHERE sid = holder_spid;
    IF alive > 0 THEN
      RAISE EXCEPTION -746, 0, 'Connection ' || vyrIdVal || ' belongs to another live session (-20025).';
    END IF;
  END IF;
  DELETE FROM {layer_locks} WHERE vyr_id = vyrIdVal;
END PROCEDURE;
