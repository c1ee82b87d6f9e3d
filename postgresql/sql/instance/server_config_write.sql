-- Body of VYR_server_config_insert / VYR_server_config_update(i_prop_name,
-- i_char_prop_value, i_num_prop_value): sets a property's values; insert adds a
-- property that is not there ({{ADD_MISSING}}). The admin's only (-25).
BEGIN
  IF session_user::text <> {{ADMIN}} THEN
    RETURN -25;
  END IF;
  UPDATE vyr.vyr_server_config SET char_prop_value = i_char_prop_value, num_prop_value = i_num_prop_value
   WHERE prop_name = i_prop_name;
  IF NOT FOUND AND {{ADD_MISSING}} THEN
    INSERT INTO vyr.vyr_server_config (prop_name, char_prop_value, num_prop_value)
    VALUES (i_prop_name, i_char_prop_value, i_num_prop_value);
  END IF;
  RETURN 0;
END;
