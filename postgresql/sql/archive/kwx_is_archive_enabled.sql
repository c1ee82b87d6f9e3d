DECLARE
  l_flags integer;
BEGIN
  SELECT r.object_flags INTO l_flags FROM {{REGISTRY}} r
   WHERE r.owner = LOWER(i_owner) AND r.table_name = LOWER(i_table_name) AND r.object_flags <> 0
   LIMIT 1;
  IF NOT FOUND THEN
    RAISE NOTICE 'Class % does not exist.', i_owner || '.' || i_table_name;
    RETURN 'NOT REGISTERED';
  END IF;
  IF ((l_flags::bit(32) & (1 << 18)::bit(32)) != 0::bit(32))::BOOL THEN
    RETURN 'TRUE';
  END IF;
  RETURN 'FALSE';
END;
