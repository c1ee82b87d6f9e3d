-- A pooled log-file table given back by the session that borrowed it; its rows stay until
-- the next borrower empties it. Another session's table stays lent.
CREATE PROCEDURE {routine} (tableIdVal INTEGER)
  UPDATE {logfile_pool} SET vyr_id = NULL
    WHERE table_id = tableIdVal
      AND vyr_id IN (SELECT vyr_id FROM {process_information} WHERE spid = DBINFO('sessionid'));
END PROCEDURE;
