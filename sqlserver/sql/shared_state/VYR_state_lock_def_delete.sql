-- Removes a connection's state lock of one autolock value; marks only when @markedVal is
-- not 0. -48 when none is held.
CREATE PROCEDURE {owner}.VYR_state_lock_def_delete
  @vyrIdVal INTEGER, @stateIdVal BIGINT, @autoLockVal VARCHAR(1), @markedVal INTEGER
AS
  SET NOCOUNT ON;
  DECLARE @ret_val INTEGER;
  BEGIN TRAN state_lock_del_tran;
  DELETE FROM {db}.{owner}.VYR_state_locks WITH (TABLOCKX)
    WHERE vyr_id = @vyrIdVal AND state_id = @stateIdVal AND autolock = @autoLockVal AND (@markedVal <> 0 OR lock_type <> 'M');
  IF @@ROWCOUNT = 0
    SET @ret_val = -48
  ELSE
    SET @ret_val = 0;
  COMMIT TRAN state_lock_del_tran;
  RETURN @ret_val
