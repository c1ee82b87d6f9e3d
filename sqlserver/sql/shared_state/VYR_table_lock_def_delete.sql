-- Removes a connection's lock on a table; -48 when none is held.
CREATE PROCEDURE {owner}.VYR_table_lock_def_delete
  @vyrIdVal INTEGER, @registrationIdVal INTEGER
AS
  SET NOCOUNT ON;
  DECLARE @ret_val INTEGER;
  BEGIN TRAN table_lock_del_tran;
  DELETE FROM {db}.{owner}.VYR_table_locks WITH (TABLOCKX)
    WHERE vyr_id = @vyrIdVal AND registration_id = @registrationIdVal;
  IF @@ROWCOUNT = 0
    SET @ret_val = -48
  ELSE
    SET @ret_val = 0;
  COMMIT TRAN table_lock_del_tran;
  RETURN @ret_val
