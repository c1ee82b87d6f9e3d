-- Removes a connection's object lock of one autolock value; -48 when none is held.
CREATE PROCEDURE {owner}.VYR_object_lock_def_delete
  @vyrIdVal INTEGER, @objectIdVal INTEGER, @objectTypeVal INTEGER, @applicationIdVal INTEGER, @autoLockVal VARCHAR(1)
AS
  SET NOCOUNT ON;
  DECLARE @ret_val INTEGER;
  BEGIN TRAN object_lock_del_tran;
  DELETE FROM {db}.{owner}.VYR_object_locks WITH (TABLOCKX)
    WHERE vyr_id = @vyrIdVal AND object_id = @objectIdVal AND object_type = @objectTypeVal
    AND application_id = @applicationIdVal AND autolock = @autoLockVal;
  IF @@ROWCOUNT = 0
    SET @ret_val = -48
  ELSE
    SET @ret_val = 0;
  COMMIT TRAN object_lock_del_tran;
  RETURN @ret_val
