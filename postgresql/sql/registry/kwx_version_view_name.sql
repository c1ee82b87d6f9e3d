DECLARE
  l_view text;
BEGIN
  SELECT r.imv_view_name INTO l_view FROM {{REGISTRY}} r
   WHERE r.owner = LOWER(i_owner) AND r.table_name = LOWER(i_table_name) LIMIT 1;
  IF l_view IS NULL THEN
    RAISE NOTICE 'Class % does not have a multiversion view.', i_owner || '.' || i_table_name;
    RETURN 'NO VERSION VIEW FOUND';
  END IF;
  RETURN l_view;
END;
