-- DBTUNE is the admin's.
BEGIN
  IF session_user <> '{{ADMIN}}' THEN
    RETURN -25;
  END IF;
  DELETE FROM {{DBTUNE}};
  RETURN 0;
END;
