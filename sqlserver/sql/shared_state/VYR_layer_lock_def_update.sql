-- Changes the kind or area of a held layer lock; a conflict rolls back to the old one.
-- The savepoint lets a caller's transaction (a batch of locks) enclose the call.
CREATE PROCEDURE {owner}.VYR_layer_lock_def_update
  @vyrIdVal INTEGER, @layerIdVal INTEGER, @autoLockVal VARCHAR(1), @lockTypeVal VARCHAR(1),
  @minxVal {envelope_type}, @minyVal {envelope_type}, @maxxVal {envelope_type}, @maxyVal {envelope_type}
AS
  SET NOCOUNT ON;
  DECLARE @isConflictVal INTEGER, @ret_val INTEGER;
  BEGIN TRAN layer_lock_tran;
  SAVE TRAN layer_lock_save;
  DELETE FROM {db}.{owner}.VYR_layer_locks WITH (TABLOCKX)
    WHERE vyr_id = @vyrIdVal AND layer_id = @layerIdVal AND autolock = @autoLockVal;
  IF @@ROWCOUNT = 0
  BEGIN
    ROLLBACK TRAN layer_lock_save;
    COMMIT TRAN layer_lock_tran;
    RETURN -48;
  END;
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
