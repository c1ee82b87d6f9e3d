-- DBTUNE is the admin's.
BEGIN
  IF session_user <> '{{ADMIN}}' THEN
    RETURN -25;
  END IF;
  INSERT INTO {{DBTUNE}} (keyword, parameter_name, config_string)
  VALUES (i_keyword, i_parameter_name, i_config_string);
  RETURN 0;
END;
