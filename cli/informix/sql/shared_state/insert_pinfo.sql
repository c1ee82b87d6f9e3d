-- The calling session's process row. A row left by an ended session that had the same
-- session id is removed with all its locks and the insert made again, once; every other
-- failure, and a second one, reaches the caller.
CREATE PROCEDURE {routine} (vyrIdVal INTEGER, serverIdVal INTEGER, directConnectVal VARCHAR(1),
    sysnameVAL VARCHAR(32), nodenameVAL VARCHAR(255), xdr_neededVAL VARCHAR(1))
  DEFINE sql_code INTEGER;
  DEFINE isam_code INTEGER;
  DEFINE session_id INTEGER;
  DEFINE old_id INTEGER;
  SELECT sid INTO session_id FROM sysmaster:informix.syssessions WHERE sid = DBINFO('sessionid');
  BEGIN
    ON EXCEPTION SET sql_code, isam_code
      IF sql_code <> -268 THEN
        RAISE EXCEPTION sql_code, isam_code;
      END IF;
      LET old_id = NULL;
      SELECT vyr_id INTO old_id FROM {process_information} WHERE spid = session_id;
      IF old_id IS NULL THEN
        RAISE EXCEPTION sql_code, isam_code;
      END IF;
      CALL {delete_pinfo} (old_id);
      INSERT INTO {process_information} (vyr_id, spid, server_id, start_time, rcount, wcount, opcount, numlocks,
          fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed)
        VALUES (vyrIdVal, session_id, serverIdVal, CURRENT YEAR TO SECOND, 0, 0, 0, 0, 0, 0, 0, 0, USER,
          directConnectVal, sysnameVAL, nodenameVAL, xdr_neededVAL);
    END EXCEPTION;
    INSERT INTO {process_information} (vyr_id, spid, server_id, start_time, rcount, wcount, opcount, numlocks,
        fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed)
      VALUES (vyrIdVal, session_id, serverIdVal, CURRENT YEAR TO SECOND, 0, 0, 0, 0, 0, 0, 0, 0, USER,
        directConnectVal, sysnameVAL, nodenameVAL, xdr_neededVAL);
  END;
END PROCEDURE;
