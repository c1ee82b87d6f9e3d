-- Registers a connection without the clean-up of the plain insert.
CREATE PROCEDURE {owner}.VYR_pinfo_def_insert_ex
  @vyrIdVal INTEGER, @serverIdVal INTEGER, @directConnectVal VARCHAR(1), @sysnameVal NVARCHAR(32),
  @nodenameVal NVARCHAR(256), @xdrneededVal VARCHAR(1), @tablenameVal NVARCHAR(95)
AS
  SET NOCOUNT ON;
  DECLARE @current_user NVARCHAR(30);
  BEGIN TRAN pinfo_tran;
  EXECUTE {db}.{owner}.VYR_get_current_user_name @current_user OUTPUT;
  INSERT INTO {db}.{owner}.VYR_process_information (vyr_id, spid, server_id, start_time, rcount, wcount, opcount,
      numlocks, fb_partial, fb_count, fb_fcount, fb_kbytes, owner, direct_connect, sysname, nodename, xdr_needed,
      table_name)
    VALUES (@vyrIdVal, @@SPID, @serverIdVal, getdate(), 0, 0, 0, 0, 0, 0, 0, 0, @current_user, @directConnectVal,
      @sysnameVal, @nodenameVal, @xdrneededVal, @tablenameVal);
  COMMIT TRAN pinfo_tran
