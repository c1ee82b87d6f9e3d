-- A free pooled log-file table lent to the calling session's connection, the smallest
-- first; with the orphan check, else one lent to a connection whose session has ended.
-- Each table is claimed by one update that sees it still free (or still the ended
-- connection's), so two sessions never take the same one. The table taken is emptied;
-- NULL when none is left.
CREATE FUNCTION {routine} (vyrIdVal INTEGER, checkOrphansVal INTEGER)
  RETURNING INTEGER;
  DEFINE own INTEGER;
  DEFINE candidate INTEGER;
  DEFINE holder INTEGER;
  DEFINE taken INTEGER;
  SELECT COUNT(*) INTO own FROM {process_information} WHERE vyr_id = vyrIdVal AND spid = DBINFO('sessionid');
  IF own = 0 THEN
    RETURN -20025;
  END IF;
  LET taken = NULL;
  FOREACH SELECT table_id INTO candidate FROM {logfile_pool} WHERE vyr_id IS NULL ORDER BY table_id
    UPDATE {logfile_pool} SET vyr_id = vyrIdVal WHERE table_id = candidate AND vyr_id IS NULL;
    IF DBINFO('sqlca.sqlerrd2') = 1 THEN
      LET taken = candidate;
      EXIT FOREACH;
    END IF;
  END FOREACH;
  IF taken IS NULL AND checkOrphansVal = 1 THEN
    FOREACH SELECT p.table_id, p.vyr_id INTO candidate, holder FROM {logfile_pool} p, {process_information} i
        WHERE p.vyr_id = i.vyr_id AND i.spid NOT IN (SELECT sid FROM sysmaster:informix.syssessions)
        ORDER BY 1
      UPDATE {logfile_pool} SET vyr_id = vyrIdVal WHERE table_id = candidate AND vyr_id = holder;
      IF DBINFO('sqlca.sqlerrd2') = 1 THEN
        LET taken = candidate;
        EXIT FOREACH;
      END IF;
    END FOREACH;
  END IF;
  IF taken IS NOT NULL THEN
    CALL {vyr_logfile_pool_truncate_by_id} (taken);
  END IF;
  RETURN taken;
END FUNCTION;
