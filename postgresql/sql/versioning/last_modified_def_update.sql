-- Body of VYR_last_modified_def_update(i_table_name, i_time_last_modified): moves the
-- table's stamp forward, by at least a second, and returns the stamp stored. A table
-- without a row gets the given stamp back and nothing is stored.
DECLARE
  l_stored vyr.vyr_tables_modified.time_last_modified%TYPE;
  l_new    vyr.vyr_tables_modified.time_last_modified%TYPE;
BEGIN
  -- An endless stamp would never move again (caches would stop seeing changes), and one
  -- far ahead of the clock would hold the stamp there, every later stamp only a second
  -- on: both are refused. A stamp is the writer's clock, in local time or in UTC; a day
  -- ahead of both leaves room for any zone and for clocks that differ.
  IF i_time_last_modified IS NULL OR NOT isfinite(i_time_last_modified)
     OR i_time_last_modified > GREATEST(LOCALTIMESTAMP, CURRENT_TIMESTAMP AT TIME ZONE 'UTC') + INTERVAL '1 DAY' THEN
    RAISE EXCEPTION 'Stamp % is out of range.', i_time_last_modified USING ERRCODE = '22008';
  END IF;
  SELECT time_last_modified INTO l_stored FROM vyr.vyr_tables_modified WHERE table_name = i_table_name FOR UPDATE;
  IF l_stored >= i_time_last_modified THEN
    l_new := l_stored + INTERVAL '1 SECOND';
  ELSE
    l_new := i_time_last_modified;
  END IF;
  UPDATE vyr.vyr_tables_modified SET time_last_modified = l_new WHERE table_name = i_table_name;
  RETURN l_new;
END;
