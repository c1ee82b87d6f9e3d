-- Registers a connection. Rows of an earlier connection that had the same session id
-- go first; lineage stamps older than two days are forgotten.
CREATE PROCEDURE {owner}.VYR_pinfo_def_insert
  @vyrIdVal INTEGER, @serverIdVal INTEGER, @directConnectVal VARCHAR(1), @sysnameVal NVARCHAR(32),
  @nodenameVal NVARCHAR(256), @xdrneededVal VARCHAR(1), @tablenameVal NVARCHAR(95)
AS
  SET NOCOUNT ON;
  DECLARE @old_id INTEGER, @current_user NVARCHAR(30);
  BEGIN TRAN pinfo_tran;
  DECLARE old_cursor CURSOR LOCAL FAST_FORWARD FOR SELECT vyr_id
    FROM {db}.{owner}.VYR_process_information WITH (TABLOCK, XLOCK, HOLDLOCK)
    WHERE spid = @@SPID AND table_name <> @tablenameVal;
  OPEN old_cursor;
  FETCH NEXT FROM old_cursor INTO @old_id;
  WHILE @@FETCH_STATUS = 0
  BEGIN
    EXECUTE {db}.{owner}.VYR_pinfo_def_delete @old_id;
    FETCH NEXT FROM old_cursor INTO @old_id;
  END;
  CLOSE old_cursor;
  DEALLOCATE old_cursor;
  EXECUTE {db}.{owner}.VYR_get_current_user_name @current_user OUTPUT;
  INSERT INTO {db}.{owner}.VYR_process_information (vyr_id, spid, server_id, start_time, rcount, wcount, opcount,
      numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed,
      table_name)
    VALUES (@vyrIdVal, @@SPID, @serverIdVal, getdate(), 0, 0, 0, 0, 0, 0, 0, 0, @current_user, @directConnectVal,
      @sysnameVal, @nodenameVal, @xdrneededVal, @tablenameVal);
  DELETE FROM {db}.{owner}.VYR_lineages_modified WHERE DATEDIFF (day, time_last_modified, getdate()) > 2;
  COMMIT TRAN pinfo_tran
