-- Body of VYR_base_table_guard(), the statement trigger on the base table of a versioned
-- table (its argument: the registration id). Every version reads the base rows it has not
-- edited itself, so once a state has changed the table only the engine's own writers of
-- the base go on: the table's owner (also inside the multiversioned view's edit
-- functions, which run with the owner's rights), the admin, and a grantee holding every
-- right on the table, as the server's save to base asks. A grantee with less changes the
-- base only while no state has changed the table, as the engine's edits outside a
-- version do. It runs with the writer's rights, so current_user is who writes.
DECLARE
  l_reg integer := TG_ARGV[0]::integer;
  l_owner text;
  l_edited boolean;
BEGIN
  SELECT pg_catalog.pg_get_userbyid(c.relowner)::text INTO l_owner FROM pg_catalog.pg_class c WHERE c.oid = TG_RELID;
  IF current_user::text = l_owner OR current_user::text = '{{ADMIN}}' THEN
    RETURN NULL;
  END IF;
  IF pg_catalog.has_table_privilege(TG_RELID, 'SELECT') AND pg_catalog.has_table_privilege(TG_RELID, 'INSERT')
     AND pg_catalog.has_table_privilege(TG_RELID, 'UPDATE') AND pg_catalog.has_table_privilege(TG_RELID, 'DELETE') THEN
    RETURN NULL;
  END IF;
  l_edited := EXISTS (SELECT 1 FROM vyr.vyr_mvtables_modified WHERE registration_id = l_reg);
  IF NOT l_edited THEN
    EXECUTE pg_catalog.format('SELECT EXISTS (SELECT 1 FROM %I.%I) OR EXISTS (SELECT 1 FROM %I.%I)',
                              TG_TABLE_SCHEMA, 'a' || l_reg, TG_TABLE_SCHEMA, 'd' || l_reg)
      INTO l_edited;
  END IF;
  IF l_edited THEN
    RAISE EXCEPTION 'The base table %.% of a versioned table changes through its versions.', TG_TABLE_SCHEMA,
      TG_TABLE_NAME USING ERRCODE = '42501';
  END IF;
  RETURN NULL;
END;
