-- Body of VYR_last_lineage_mod_def_insert(i_lineage_name, i_time_last_modified): stamps
-- a lineage (the stamp moves forward by at least a second) and drops stamps older than
-- two days.
DECLARE
  l_stored vyr.vyr_lineages_modified.time_last_modified%TYPE;
BEGIN
  -- An endless stamp would never move again (caches would stop seeing changes), and one
  -- far ahead of the clock would hold the stamp there, every later stamp only a second
  -- on: both are refused. A stamp is the writer's clock, in local time or in UTC; a day
  -- ahead of both leaves room for any zone and for clocks that differ.
  IF i_time_last_modified IS NULL OR NOT isfinite(i_time_last_modified)
     OR i_time_last_modified > GREATEST(LOCALTIMESTAMP, CURRENT_TIMESTAMP AT TIME ZONE 'UTC') + INTERVAL '1 DAY' THEN
    RAISE EXCEPTION 'Stamp % is out of range.', i_time_last_modified USING ERRCODE = '22008';
  END IF;
  SELECT time_last_modified INTO l_stored FROM vyr.vyr_lineages_modified
   WHERE lineage_name = i_lineage_name FOR UPDATE;
  IF NOT FOUND THEN
    BEGIN
      INSERT INTO vyr.vyr_lineages_modified (lineage_name, time_last_modified)
      VALUES (i_lineage_name, i_time_last_modified);
    EXCEPTION WHEN unique_violation THEN
      -- Another connection stamped the lineage first: move its stamp on instead.
      UPDATE vyr.vyr_lineages_modified
         SET time_last_modified = GREATEST(time_last_modified + INTERVAL '1 SECOND', i_time_last_modified)
       WHERE lineage_name = i_lineage_name;
    END;
  ELSIF l_stored >= i_time_last_modified THEN
    UPDATE vyr.vyr_lineages_modified SET time_last_modified = l_stored + INTERVAL '1 SECOND'
     WHERE lineage_name = i_lineage_name;
  ELSE
    UPDATE vyr.vyr_lineages_modified SET time_last_modified = i_time_last_modified
     WHERE lineage_name = i_lineage_name;
  END IF;
  DELETE FROM vyr.vyr_lineages_modified WHERE CURRENT_TIMESTAMP - time_last_modified > INTERVAL '2 DAY';
  RETURN 0;
END;
