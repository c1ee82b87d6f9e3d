-- Body of VYR_keyset_remove(tableNameVal): drops a keyset table of the caller's. -25 for
-- any other table.
BEGIN
  IF NOT vyr.vyr_keyset_access(tableNameVal) THEN
    RETURN -25;
  END IF;
  EXECUTE 'DROP TABLE vyr.' || quote_ident(lower(tableNameVal));
  RETURN 0;
END;
