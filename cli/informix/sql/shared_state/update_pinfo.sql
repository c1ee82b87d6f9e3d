-- The counters of the calling session's own process row; another session's id is refused.
CREATE PROCEDURE {routine} (vyrIdVal INTEGER, rcountVal INTEGER, wcountVal INTEGER, opcountVal INTEGER,
    numlocksVal INTEGER, fb_partialVal INTEGER, fb_countVal INTEGER, fb_fcountVal INTEGER, fb_kbytesVal INTEGER)
  DEFINE own INTEGER;
  SELECT COUNT(*) INTO own FROM {process_information} WHERE vyr_id = vyrIdVal AND spid = DBINFO('sessionid');
  IF own = 0 THEN
    RAISE EXCEPTION -746, 0, 'Connection ' || vyrIdVal || ' is not this session''s own (-20025).';
  END IF;
  UPDATE {process_information} SET rcount = rcountVal, wcount = wcountVal, opcount = opcountVal,
      numlocks = numlocksVal, fb_partial = fb_partialVal, fb_count = fb_countVal, fb_fcount = fb_fcountVal,
      fb_kbytes = fb_kbytesVal
    WHERE vyr_id = vyrIdVal;
END PROCEDURE;
