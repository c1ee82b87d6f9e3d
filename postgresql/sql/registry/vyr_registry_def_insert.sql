-- A user registers tables in his own name only; the admin in anyone's.
DECLARE
  l_current_user varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND l_current_user <> i_owner THEN
    RAISE EXCEPTION 'Not owner of table %.%', i_schema, i_table_name;
  END IF;
  INSERT INTO {{REGISTRY}} (registration_id, database_name, table_name, owner, schema, rowid_column, description,
      object_flags, registration_date, config_keyword, minimum_id, imv_view_name)
  VALUES (i_registration_id, i_database_name, i_table_name, i_owner, i_schema, i_rowid_column, i_description,
      i_object_flags, i_registration_date, i_config_keyword, i_minimum_id, i_imv_view_name);
  RETURN 0;
END;
