DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{REG_CHECK}}(i_registration_id) IS TRUE THEN
    UPDATE {{REGISTRY}}
       SET rowid_column = i_rowid_column, description = i_description, object_flags = i_object_flags,
           config_keyword = i_config_keyword, minimum_id = i_minimum_id, imv_view_name = i_imv_view_name
     WHERE registration_id = i_registration_id;
    sql_code := 0;
  END IF;
  RETURN sql_code;
END;
