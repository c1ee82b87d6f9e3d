-- Removes a connection's layer lock of one autolock value; -48 when none is held.
CREATE PROCEDURE {owner}.VYR_layer_lock_def_delete
  @vyrIdVal INTEGER, @layerIdVal INTEGER, @autoLockVal VARCHAR(1)
AS
  SET NOCOUNT ON;
  DECLARE @ret_val INTEGER;
  BEGIN TRAN layer_lock_del_tran;
  DELETE FROM {db}.{owner}.VYR_layer_locks WITH (TABLOCKX)
    WHERE vyr_id = @vyrIdVal AND layer_id = @layerIdVal AND autolock = @autoLockVal;
  IF @@ROWCOUNT = 0
    SET @ret_val = -48
  ELSE
    SET @ret_val = 0;
  COMMIT TRAN layer_lock_del_tran;
  RETURN @ret_val
