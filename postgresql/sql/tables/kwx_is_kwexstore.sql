BEGIN
  -- Asked of the catalogue, not information_schema, which lists only the tables the
  -- caller has rights on.
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
              WHERE n.nspname = 'vyr' AND c.relname = 'kwx_tables_last_modified') THEN
    RETURN 'TRUE';
  END IF;
  RETURN 'FALSE';
END;
