-- Body of VYR_keyset_delete(tableNameVal, keysetIdVal): one set of a keyset table of the
-- caller's. -25 for any other table.
BEGIN
  IF NOT vyr.vyr_keyset_access(tableNameVal) THEN
    RETURN -25;
  END IF;
  EXECUTE 'DELETE FROM vyr.' || quote_ident(lower(tableNameVal)) || ' WHERE KEYSET_ID = $1' USING keysetIdVal;
  RETURN 0;
END;
