CREATE PROCEDURE {owner}.VYR_pinfo_def_update
  @vyrIdVal INTEGER, @rcountVal INTEGER, @wcountVal INTEGER, @opcountVal INTEGER, @numlocksVal INTEGER,
  @fb_partialVal INTEGER, @fb_countVal INTEGER, @fb_fcountVal INTEGER, @fb_kbytesVal INTEGER
AS
  SET NOCOUNT ON;
  BEGIN TRAN pinfo_tran;
  UPDATE {db}.{owner}.VYR_process_information SET rcount = @rcountVal, wcount = @wcountVal, opcount = @opcountVal,
      numlocks = @numlocksVal, fb_partial = @fb_partialVal, fb_count = @fb_countVal, fb_fcount = @fb_fcountVal,
      fb_kbytes = @fb_kbytesVal
    WHERE vyr_id = @vyrIdVal;
  COMMIT TRAN pinfo_tran
