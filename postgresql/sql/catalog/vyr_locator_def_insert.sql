-- A user creates locators in his own name only; the admin in anyone's.
DECLARE
  l_current_user varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND l_current_user <> i_owner THEN
    RAISE EXCEPTION 'Not owner of locator %.', i_locator_id;
  END IF;
  -- Only under an id the connection drew (used up here), as the engine writes it.
  IF NOT vyr.vyr_id_draw_take(11, i_locator_id) THEN
    RAISE EXCEPTION 'Locator id % was not drawn by this connection.', i_locator_id USING ERRCODE = '42501';
  END IF;
  INSERT INTO {{LOCATORS}} (locator_id, name, owner, category, type, description)
  VALUES (i_locator_id, i_name, i_owner, i_category, i_type, i_description);
  RETURN 0;
END;
