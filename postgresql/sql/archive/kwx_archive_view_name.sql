DECLARE
  l_view text;
BEGIN
  -- Archived (bit 18) but not multiversioned (bit 3).
  SELECT r.imv_view_name INTO l_view FROM {{REGISTRY}} r
   WHERE r.owner = LOWER(i_owner) AND r.table_name = LOWER(i_table_name) AND r.object_flags <> 0
     AND NOT ((r.object_flags::bit(32) & (1 << 3)::bit(32)) != 0::bit(32))::BOOL
     AND ((r.object_flags::bit(32) & (1 << 18)::bit(32)) != 0::bit(32))::BOOL
   LIMIT 1;
  IF NOT FOUND THEN
    RAISE NOTICE 'Class % does not have a view.', i_owner || '.' || i_table_name;
    RETURN NULL;
  END IF;
  RETURN l_view;
END;
