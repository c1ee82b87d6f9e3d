DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{LOCATOR_CHECK}}(i_locator_id) IS TRUE THEN
    UPDATE {{LOCATORS}}
       SET name = i_name, category = i_category, type = i_type, description = i_description
     WHERE locator_id = i_locator_id;
  END IF;
  RETURN 0;
END;
