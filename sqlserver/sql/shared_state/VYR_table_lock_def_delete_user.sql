-- Removes every table lock of a connection.
CREATE PROCEDURE {owner}.VYR_table_lock_def_delete_user
  @vyrIdVal INTEGER
AS
  SET NOCOUNT ON;
  BEGIN TRAN table_lock_tran;
  DELETE FROM {db}.{owner}.VYR_table_locks WITH (TABLOCKX) WHERE vyr_id = @vyrIdVal;
  COMMIT TRAN table_lock_tran
