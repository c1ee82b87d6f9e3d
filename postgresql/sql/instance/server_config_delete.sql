-- Body of VYR_server_config_delete(i_prop_name); the admin's only (-25).
BEGIN
  IF session_user::text <> {{ADMIN}} THEN
    RETURN -25;
  END IF;
  DELETE FROM vyr.vyr_server_config WHERE prop_name = i_prop_name;
  RETURN 0;
END;
