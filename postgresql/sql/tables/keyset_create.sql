-- Body of VYR_keyset_create(tableNameVal, currentUserVal): the keyset table of one of
-- the caller's connections, usable by the caller. -25 for any other name or user.
BEGIN
  IF NOT vyr.vyr_keyset_access(tableNameVal)
     OR (currentUserVal <> session_user::text AND session_user::text <> {{ADMIN}}) THEN
    RETURN -25;
  END IF;
  EXECUTE 'CREATE TABLE vyr.' || quote_ident(lower(tableNameVal)) ||
          ' (KEYSET_ID INTEGER NOT NULL, LONG_VAL INTEGER, STR_VAL VARCHAR(256), DBL_VAL DOUBLE PRECISION, '
          'DATE_VAL TIMESTAMP)';
  EXECUTE 'GRANT SELECT, UPDATE, DELETE, INSERT ON vyr.' || quote_ident(lower(tableNameVal)) || ' TO ' ||
          quote_ident(currentUserVal);
  RETURN 0;
END;
