-- A user registers tables of his own schema in his own name only, under a registration
-- id the connection drew (used up here); the admin anyone's, under any id.
DECLARE
  l_current_user varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND (l_current_user <> i_owner OR lower(l_current_user) <> lower(i_schema)) THEN
    RAISE EXCEPTION 'Not owner of table %.%', i_schema, i_table_name;
  END IF;
  IF NOT vyr.vyr_id_draw_take(6, i_registration_id) THEN
    RAISE EXCEPTION 'Registration id % was not drawn by this connection.', i_registration_id USING ERRCODE = '42501';
  END IF;
  INSERT INTO {{REGISTRY}} (registration_id, database_name, table_name, owner, schema, rowid_column, description,
      object_flags, registration_date, config_keyword, minimum_id, imv_view_name)
  VALUES (i_registration_id, i_database_name, i_table_name, i_owner, i_schema, i_rowid_column, i_description,
      i_object_flags, i_registration_date, i_config_keyword, i_minimum_id, i_imv_view_name);
  RETURN 0;
END;
