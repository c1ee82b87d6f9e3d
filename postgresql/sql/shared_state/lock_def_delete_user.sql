-- Body of VYR_<kind>_lock_def_delete_user(i_vyr_id): all the connection's locks of one
-- table ({{TABLE}}). 0, or -25 for another user's connection.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  DELETE FROM {{TABLE}} WHERE vyr_id = i_vyr_id;
  RETURN 0;
END;
