CREATE PROCEDURE {owner}.VYR_logfile_pool_release_id
  @tableIdVal INTEGER
AS
  SET NOCOUNT ON;
  BEGIN TRAN logfile_tran;
  UPDATE {db}.{owner}.VYR_logfile_pool SET vyr_id = NULL WHERE table_id = @tableIdVal;
  COMMIT TRAN logfile_tran
