-- Body of VYR_logfile_pool_release_id(i_table_id): gives a pool table back. 0, or -25
-- when it is held by a connection the caller may not act for.
BEGIN
  IF EXISTS (SELECT 1 FROM vyr.vyr_logfile_pool
              WHERE table_id = i_table_id AND vyr_id IS NOT NULL AND NOT vyr.VYR_pinfo_user_can_modify(vyr_id)) THEN
    RETURN -25;
  END IF;
  UPDATE vyr.vyr_logfile_pool SET vyr_id = NULL WHERE table_id = i_table_id;
  RETURN 0;
END;
