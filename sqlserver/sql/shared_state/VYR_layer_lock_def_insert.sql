-- Places a layer lock: the requester's former lock of the same autolock value makes way
-- inside the transaction, so a conflict rolls back to it and the caller keeps its old
-- lock.
-- The rollback goes to a savepoint, so a caller's transaction (a batch of locks) may
-- enclose the call.
CREATE PROCEDURE {owner}.VYR_layer_lock_def_insert
  @vyrIdVal INTEGER, @layerIdVal INTEGER, @autoLockVal VARCHAR(1), @lockTypeVal VARCHAR(1),
  @minxVal {envelope_type}, @minyVal {envelope_type}, @maxxVal {envelope_type}, @maxyVal {envelope_type}
{execute_as}AS
  SET NOCOUNT ON;
  DECLARE @isConflictVal INTEGER, @ret_val INTEGER;
  BEGIN TRAN layer_lock_tran;
  SAVE TRAN layer_lock_save;
  IF @autoLockVal <> 'Y'
    DELETE FROM {db}.{owner}.VYR_layer_locks WITH (TABLOCKX)
      WHERE vyr_id = @vyrIdVal AND layer_id = @layerIdVal AND autolock = @autoLockVal;
  EXECUTE {db}.{owner}.VYR_layer_check_lock_conflicts @vyrIdVal, @layerIdVal, @autoLockVal, @lockTypeVal, @minxVal, @minyVal, @maxxVal, @maxyVal, @isConflictVal OUTPUT;
  IF @isConflictVal = 0
  BEGIN
    INSERT INTO {db}.{owner}.VYR_layer_locks (vyr_id, layer_id, autolock, lock_type, minx, miny, maxx, maxy)
      VALUES (@vyrIdVal, @layerIdVal, @autoLockVal, @lockTypeVal, @minxVal, @minyVal, @maxxVal, @maxyVal);
    SET @ret_val = 0;
    COMMIT TRAN layer_lock_tran;
  END
  ELSE
  BEGIN
    SET @ret_val = -49;
    ROLLBACK TRAN layer_lock_save;
    COMMIT TRAN layer_lock_tran;
  END;
  RETURN @ret_val
