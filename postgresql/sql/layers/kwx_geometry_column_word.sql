  SELECT UPPER(c.udt_name) INTO l_type FROM information_schema.columns c
   WHERE c.table_schema = l_schema AND c.table_name = l_table AND c.column_name = LOWER(i_column_name)
     AND c.data_type = 'USER-DEFINED' AND c.udt_name IN ('st_geometry', 'geometry');
