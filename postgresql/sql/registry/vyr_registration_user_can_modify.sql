-- Owner check of a registration, answering false rather than raising.
DECLARE
  vyr_dba             varchar(32);
  l_current_user      varchar(32);
  registration_owner  {{REGISTRY}}.owner%TYPE;
BEGIN
  vyr_dba := '{{ADMIN}}';
  SELECT INTO l_current_user session_user;
  SELECT INTO registration_owner owner FROM {{REGISTRY}} r
   WHERE r.registration_id = i_registration_id;
  IF NOT FOUND THEN
    RETURN 'f';
  END IF;
  IF l_current_user <> vyr_dba AND l_current_user <> registration_owner THEN
    RETURN 'f';
  END IF;
  RETURN 't';
END;
