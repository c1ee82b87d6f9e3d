DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{REG_CHECK}}(i_registration_id) IS TRUE THEN
    DELETE FROM {{MVMODIFIED}} WHERE registration_id = i_registration_id;
    sql_code := 0;
  END IF;
  RETURN sql_code;
END;
