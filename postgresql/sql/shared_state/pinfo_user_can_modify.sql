-- Body of VYR_pinfo_user_can_modify(i_vyr_id): the admin and the login user that wrote
-- the connection's row may change it; an id without a row is free.
DECLARE
  l_owner vyr.vyr_process_information.owner%TYPE;
BEGIN
  SELECT owner INTO l_owner FROM vyr.vyr_process_information WHERE vyr_id = i_vyr_id;
  IF NOT FOUND THEN
    RETURN true;
  END IF;
  RETURN session_user::text = {{ADMIN}} OR session_user::text = l_owner;
END;
