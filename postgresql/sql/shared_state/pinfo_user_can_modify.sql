-- Body of VYR_pinfo_user_can_modify(i_vyr_id): the admin and the login user that wrote
-- the connection's row may change it. An id without a row belongs to the login whose
-- connection drew it from the generator and has not used it yet; nobody else may act
-- for it, so ids cannot be taken ahead of the connections they are handed to.
DECLARE
  l_owner vyr.vyr_process_information.owner%TYPE;
BEGIN
  IF session_user::text = {{ADMIN}} THEN
    RETURN true;
  END IF;
  SELECT owner INTO l_owner FROM vyr.vyr_process_information WHERE vyr_id = i_vyr_id;
  IF NOT FOUND THEN
    RETURN EXISTS (SELECT 1 FROM vyr.vyr_id_draws
                    WHERE id_type = 12 AND id = i_vyr_id AND owner = session_user::text);
  END IF;
  RETURN session_user::text = l_owner;
END;
