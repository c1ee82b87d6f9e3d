-- DBTUNE is the admin's. A NULL parameter name removes the whole keyword.
DECLARE
  sql_code integer;
BEGIN
  IF session_user <> '{{ADMIN}}' THEN
    RETURN -25;
  END IF;
  IF i_parameter_name IS NULL THEN
    DELETE FROM {{DBTUNE}} WHERE keyword = i_keyword;
  ELSE
    DELETE FROM {{DBTUNE}} WHERE keyword = i_keyword AND parameter_name = i_parameter_name;
  END IF;
  GET DIAGNOSTICS sql_code = ROW_COUNT;
  RETURN sql_code;
END;
