-- Owner check of a locator: the admin may change any, other users their own.
DECLARE
  vyr_dba         varchar(32);
  l_current_user  varchar(32);
  locator_owner   {{LOCATORS}}.owner%TYPE;
BEGIN
  vyr_dba := '{{ADMIN}}';
  SELECT INTO l_current_user session_user;
  SELECT INTO locator_owner owner FROM {{LOCATORS}} l
   WHERE l.locator_id = i_locator_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Locator % not found.', i_locator_id;
  END IF;
  IF l_current_user <> vyr_dba AND l_current_user <> locator_owner THEN
    RAISE EXCEPTION 'Not owner of locator %.', i_locator_id;
  END IF;
  RETURN 't';
END;
