-- Removes every layer lock of a connection.
CREATE PROCEDURE {owner}.VYR_layer_lock_def_delete_user
  @vyrIdVal INTEGER
AS
  SET NOCOUNT ON;
  BEGIN TRAN layer_lock_tran;
  DELETE FROM {db}.{owner}.VYR_layer_locks WITH (TABLOCKX) WHERE vyr_id = @vyrIdVal;
  COMMIT TRAN layer_lock_tran
