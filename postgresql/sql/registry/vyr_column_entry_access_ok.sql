-- Column entries may be changed for registered tables by the table's owner or the admin.
DECLARE
  l_current_user      varchar(32);
  l_table_owner       name;
  current_table_name  {{REGISTRY}}.table_name%TYPE;
BEGIN
  SELECT INTO l_current_user session_user;
  -- Views are registered too: their owner is in pg_class, not in pg_tables.
  SELECT INTO l_table_owner pg_catalog.pg_get_userbyid(c.relowner)
    FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
   WHERE c.relname = i_table_name AND n.nspname = i_schema;
  SELECT INTO current_table_name table_name FROM {{REGISTRY}}
   WHERE schema = i_schema AND table_name = i_table_name;
  IF NOT FOUND THEN
    RETURN 'f';
  END IF;
  IF l_current_user <> '{{ADMIN}}' AND l_current_user IS DISTINCT FROM l_table_owner THEN
    RAISE EXCEPTION 'Not owner of table %.%', i_schema, i_table_name;
  END IF;
  RETURN 't';
END;
