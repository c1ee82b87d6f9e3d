  -- Shared opening of the spatial-column queries: names lower-cased, the login user
  -- for a missing schema, and a multiversioned view standing for its base table.
  l_schema := COALESCE(LOWER(i_schema), session_user);
  l_table := LOWER(i_table_name);
  BEGIN
    SELECT r.table_name INTO l_base FROM {{REGISTRY}} r
     WHERE r.owner = l_schema AND r.imv_view_name = l_table LIMIT 1;
    IF l_base IS NOT NULL THEN
      l_table := l_base;
    END IF;
  EXCEPTION WHEN undefined_table THEN
    NULL;
  END;
