-- Places a state lock; the requester's former lock of the same autolock value on the
-- state makes way and comes back if a conflict rolls the transaction back. A mark is
-- placed without a test.
-- The rollback goes to a savepoint, so a caller's transaction (a batch of locks) may
-- enclose the call.
CREATE PROCEDURE {owner}.VYR_state_lock_def_insert
  @vyrIdVal INTEGER, @stateIdVal BIGINT, @autoLockVal VARCHAR(1), @lockTypeVal VARCHAR(1)
AS
  SET NOCOUNT ON;
  DECLARE @isConflictVal INTEGER, @ret_val INTEGER;
  BEGIN TRAN state_lock_tran;
  SAVE TRAN state_lock_save;
  SET @isConflictVal = 0;
  IF @lockTypeVal <> 'M'
  BEGIN
    DELETE FROM {db}.{owner}.VYR_state_locks WITH (TABLOCKX)
      WHERE vyr_id = @vyrIdVal AND state_id = @stateIdVal AND autolock = @autoLockVal AND lock_type <> 'M';
    EXECUTE {db}.{owner}.VYR_state_check_lock_conflicts @vyrIdVal, @stateIdVal, @autoLockVal, @lockTypeVal, @isConflictVal OUTPUT;
  END;
  IF @isConflictVal = 0
  BEGIN
    INSERT INTO {db}.{owner}.VYR_state_locks (vyr_id, state_id, autolock, lock_type)
      VALUES (@vyrIdVal, @stateIdVal, @autoLockVal, @lockTypeVal);
    SET @ret_val = 0;
    COMMIT TRAN state_lock_tran;
  END
  ELSE
  BEGIN
    SET @ret_val = -49;
    ROLLBACK TRAN state_lock_save;
    COMMIT TRAN state_lock_tran;
  END;
  RETURN @ret_val
