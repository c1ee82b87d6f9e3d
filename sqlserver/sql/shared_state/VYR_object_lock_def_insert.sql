-- Places an object lock; the requester's former lock of the same autolock value on the
-- object makes way and comes back if a conflict rolls the transaction back.
-- The rollback goes to a savepoint, so a caller's transaction (a batch of locks) may
-- enclose the call.
CREATE PROCEDURE {owner}.VYR_object_lock_def_insert
  @vyrIdVal INTEGER, @objectIdVal INTEGER, @objectTypeVal INTEGER, @applicationIdVal INTEGER,
  @autoLockVal VARCHAR(1), @lockTypeVal VARCHAR(1)
AS
  SET NOCOUNT ON;
  DECLARE @isConflictVal INTEGER, @ret_val INTEGER;
  BEGIN TRAN object_lock_tran;
  SAVE TRAN object_lock_save;
  DELETE FROM {db}.{owner}.VYR_object_locks WITH (TABLOCKX)
    WHERE vyr_id = @vyrIdVal AND object_id = @objectIdVal AND object_type = @objectTypeVal
    AND application_id = @applicationIdVal AND autolock = @autoLockVal;
  EXECUTE {db}.{owner}.VYR_object_check_lock_conflicts @vyrIdVal, @objectIdVal, @objectTypeVal, @applicationIdVal, @autoLockVal, @lockTypeVal, @isConflictVal OUTPUT;
  IF @isConflictVal = 0
  BEGIN
    INSERT INTO {db}.{owner}.VYR_object_locks (vyr_id, object_id, object_type, application_id, autolock, lock_type)
      VALUES (@vyrIdVal, @objectIdVal, @objectTypeVal, @applicationIdVal, @autoLockVal, @lockTypeVal);
    SET @ret_val = 0;
    COMMIT TRAN object_lock_tran;
  END
  ELSE
  BEGIN
    SET @ret_val = -49;
    ROLLBACK TRAN object_lock_save;
    COMMIT TRAN object_lock_tran;
  END;
  RETURN @ret_val
