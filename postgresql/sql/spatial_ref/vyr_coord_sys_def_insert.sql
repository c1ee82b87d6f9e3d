-- The coordinate-system table is the admin's: it is loaded at installation.
DECLARE
  l_current_user varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' THEN
    RAISE EXCEPTION 'Not owner of table %.%', '{{ADMIN}}', 'vyr_coordinate_systems';
  END IF;
  INSERT INTO {{CSYS}} (id, name, organization, definition, description)
  VALUES (i_id, i_name, i_organization, i_definition, i_description);
  RETURN 0;
END;
