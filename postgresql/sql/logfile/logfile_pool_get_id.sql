-- Body of VYR_logfile_pool_get_id(i_vyr_id, i_checkOrphans, i_useTruncateVal): takes the
-- free pool table with the smallest id for the connection (with i_checkOrphans = 1 also
-- one held by a connection whose backend is gone) and empties it. Taking is one locked
-- step, so two connections never get the same table. NULL when none is left, or when a
-- user's connection already holds its share: what it can use (one table per standalone
-- log file it may have, and its session table), and no more than a third of the pool
-- less one table, rounded down (two tables at least), so that no three connections take
-- the whole pool. A connection refused makes a table of its own. -25 when the caller may
-- not act for i_vyr_id.
DECLARE
  l_id vyr.vyr_logfile_pool.table_id%TYPE;
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  IF session_user::text <> {{ADMIN}} THEN
    -- Held rows of the connection are locked first, so two calls of one id count each other.
    PERFORM 1 FROM vyr.vyr_process_information WHERE vyr_id = i_vyr_id FOR UPDATE;
    IF (SELECT count(*) FROM vyr.vyr_logfile_pool WHERE vyr_id = i_vyr_id) >=
       LEAST((SELECT coalesce(max(num_prop_value), 0) FROM vyr.vyr_server_config
               WHERE upper(prop_name) = 'MAXSTANDALONELOGS') + 1,
             GREATEST(2, ((SELECT count(*) FROM vyr.vyr_logfile_pool) - 1) / 3)) THEN
      RETURN NULL;
    END IF;
  END IF;
  UPDATE vyr.vyr_logfile_pool SET vyr_id = i_vyr_id
   WHERE table_id = (SELECT table_id FROM vyr.vyr_logfile_pool WHERE vyr_id IS NULL
                      ORDER BY table_id LIMIT 1 FOR UPDATE SKIP LOCKED)
  RETURNING table_id INTO l_id;
  IF l_id IS NULL AND i_checkOrphans = 1 THEN
    UPDATE vyr.vyr_logfile_pool SET vyr_id = i_vyr_id
     WHERE table_id = (SELECT p.table_id FROM vyr.vyr_logfile_pool p
                         JOIN vyr.vyr_process_information i ON i.vyr_id = p.vyr_id
                        WHERE NOT vyr.VYR_pinfo_is_alive(p.vyr_id)
                        ORDER BY p.table_id LIMIT 1 FOR UPDATE OF p SKIP LOCKED)
    RETURNING table_id INTO l_id;
  END IF;
  IF l_id IS NOT NULL THEN
    IF i_useTruncateVal = 1 THEN
      EXECUTE 'TRUNCATE TABLE vyr.vyr_logpool_' || l_id::text;
    ELSE
      EXECUTE 'DELETE FROM vyr.vyr_logpool_' || l_id::text;
    END IF;
  END IF;
  RETURN l_id;
END;
