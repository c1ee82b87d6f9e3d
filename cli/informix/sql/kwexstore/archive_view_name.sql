-- The view over an archived table's rows: NULL for a table without archiving and for a
-- versioned one (its view is the versioned view).
CREATE FUNCTION {routine} (i_owner_name VARCHAR(32), i_table_name VARCHAR(128))
  RETURNING VARCHAR(128) AS view_name;
  DEFINE l_owner VARCHAR(32);
  DEFINE l_table VARCHAR(128);
  DEFINE l_view VARCHAR(128);
  LET l_owner = LOWER(i_owner_name);
  LET l_table = LOWER(i_table_name);
  LET l_view = NULL;
  BEGIN
    SELECT t.imv_view_name INTO l_view FROM vyr.table_registry t
      WHERE t.owner = l_owner AND t.table_name = l_table AND BITAND(t.object_flags, POW(2,18)) > 0
        AND BITAND(t.object_flags, POW(2,3)) = 0;
  END
  RETURN l_view;
END FUNCTION;
