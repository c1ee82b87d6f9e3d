DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{LOCATOR_CHECK}}(i_locator_id) IS TRUE THEN
    DELETE FROM {{LOCATORS}} WHERE locator_id = i_locator_id;
  END IF;
  RETURN 0;
END;
