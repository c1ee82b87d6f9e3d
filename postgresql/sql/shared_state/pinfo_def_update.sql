-- Body of VYR_pinfo_def_update(...): the connection's counters. -25 when the caller may
-- not touch the row; 0 also when no row matched.
BEGIN
  IF NOT vyr.VYR_pinfo_user_can_modify(i_vyr_id) THEN
    RETURN -25;
  END IF;
  UPDATE vyr.vyr_process_information
     SET rcount = i_rcount, wcount = i_wcount, opcount = i_opcount, numlocks = i_numlocks,
         fb_partial = i_fb_partial, fb_count = i_fb_count, fb_fcount = i_fb_fcount, fb_kbytes = i_fb_kbytes
   WHERE vyr_id = i_vyr_id;
  RETURN 0;
END;
