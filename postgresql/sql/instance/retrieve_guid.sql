-- Body of RETRIEVE_GUID(): a random (version 4) UUID in braces, 38 characters.
DECLARE
  l_uuid varchar;
BEGIN
  l_uuid := pg_catalog.gen_random_uuid()::varchar;
  RETURN '{' || l_uuid || '}';
END;
