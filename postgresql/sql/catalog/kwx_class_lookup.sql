  -- Shared opening of the class queries: a multiversioned view stands for its base
  -- table; l_class is the catalogue's DATABASE.OWNER.TABLE name.
  SELECT r.table_name INTO l_table FROM {{REGISTRY}} r
   WHERE r.owner = LOWER(i_owner) AND r.imv_view_name = LOWER(i_table_name) LIMIT 1;
  IF l_table IS NULL THEN
    l_table := i_table_name;
  END IF;
  SELECT r.registration_id INTO l_reg_id FROM {{REGISTRY}} r
   WHERE r.owner = LOWER(i_owner) AND r.table_name = LOWER(l_table) LIMIT 1;
  l_class := UPPER(current_database()) || '.' || UPPER(i_owner) || '.' || UPPER(l_table);
