-- Body of VYR_server_config_truncate(): every property gone; the admin's only (-25).
BEGIN
  IF session_user::text <> {{ADMIN}} THEN
    RETURN -25;
  END IF;
  DELETE FROM vyr.vyr_server_config;
  RETURN 0;
END;
