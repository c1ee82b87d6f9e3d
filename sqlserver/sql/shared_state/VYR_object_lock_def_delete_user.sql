-- Removes every object lock of a connection.
CREATE PROCEDURE {owner}.VYR_object_lock_def_delete_user
  @vyrIdVal INTEGER
AS
  SET NOCOUNT ON;
  BEGIN TRAN object_lock_tran;
  DELETE FROM {db}.{owner}.VYR_object_locks WITH (TABLOCKX) WHERE vyr_id = @vyrIdVal;
  COMMIT TRAN object_lock_tran
