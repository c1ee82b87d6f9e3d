-- 'TRUE' for a table with archiving, 'FALSE' for another registered table,
-- 'NOT REGISTERED' for a table the registry does not hold.
CREATE FUNCTION {routine} (i_owner_name VARCHAR(32), i_table_name VARCHAR(128))
  RETURNING VARCHAR(32) AS is_archive_enabled;
  DEFINE l_owner VARCHAR(32);
  DEFINE l_table VARCHAR(128);
  DEFINE l_flags INTEGER;
  LET l_owner = LOWER(i_owner_name);
  LET l_table = LOWER(i_table_name);
  LET l_flags = NULL;
  BEGIN
    SELECT t.object_flags INTO l_flags FROM vyr.table_registry t
      WHERE t.owner = l_owner AND t.table_name = l_table;
  END
  IF l_flags IS NULL THEN
    RETURN 'NOT REGISTERED';
  END IF;
  IF BITAND(l_flags, POW(2,18)) > 0 THEN
    RETURN 'TRUE';
  END IF;
  RETURN 'FALSE';
END FUNCTION;
