-- Removes every state lock of a connection.
CREATE PROCEDURE {owner}.VYR_state_lock_def_delete_user
  @vyrIdVal INTEGER
AS
  SET NOCOUNT ON;
  BEGIN TRAN state_lock_tran;
  DELETE FROM {db}.{owner}.VYR_state_locks WITH (TABLOCKX) WHERE vyr_id = @vyrIdVal;
  COMMIT TRAN state_lock_tran
