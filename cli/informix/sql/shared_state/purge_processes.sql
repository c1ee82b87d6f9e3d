-- Every connection whose session the session list no longer holds, with all it kept; the
-- caller's own session is never purged. A failing session query purges nothing.
CREATE PROCEDURE {routine} ()
  DEFINE gone_id INTEGER;
  FOREACH SELECT vyr_id INTO gone_id FROM {process_information}
      WHERE spid <> DBINFO('sessionid')
        AND spid NOT IN (SELECT sid FROM sysmaster:informix.syssessions)
    CALL {delete_pinfo} (gone_id);
  END FOREACH;
END PROCEDURE;
