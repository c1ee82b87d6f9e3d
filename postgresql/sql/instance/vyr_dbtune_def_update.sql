-- DBTUNE is the admin's.
BEGIN
  IF session_user <> '{{ADMIN}}' THEN
    RETURN -25;
  END IF;
  UPDATE {{DBTUNE}} SET config_string = i_config_string
   WHERE keyword = i_keyword AND parameter_name = i_parameter_name;
  RETURN 0;
END;
