-- A connection's rows: its locks of every kind, its hold on pooled log tables and its
-- process row, as one unit.
CREATE PROCEDURE {owner}.VYR_pinfo_def_delete
  @vyrIdVal INTEGER
AS
  SET NOCOUNT ON;
  BEGIN TRAN pinfo_tran;
  DELETE FROM {db}.{owner}.VYR_layer_locks WHERE vyr_id = @vyrIdVal;
  DELETE FROM {db}.{owner}.VYR_state_locks WHERE vyr_id = @vyrIdVal;
  DELETE FROM {db}.{owner}.VYR_table_locks WHERE vyr_id = @vyrIdVal;
  DELETE FROM {db}.{owner}.VYR_object_locks WHERE vyr_id = @vyrIdVal;
  UPDATE {db}.{owner}.VYR_logfile_pool SET vyr_id = NULL WHERE vyr_id = @vyrIdVal;
  DELETE FROM {db}.{owner}.VYR_process_information WHERE vyr_id = @vyrIdVal;
  COMMIT TRAN pinfo_tran
