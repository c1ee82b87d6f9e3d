-- Places a table lock; the requester's former lock on the table makes way and comes
-- back if a conflict rolls the transaction back.
-- The rollback goes to a savepoint, so a caller's transaction (a batch of locks) may
-- enclose the call.
CREATE PROCEDURE {owner}.VYR_table_lock_def_insert
  @vyrIdVal INTEGER, @registrationIdVal INTEGER, @lockTypeVal VARCHAR(1)
AS
  SET NOCOUNT ON;
  DECLARE @isConflictVal INTEGER, @ret_val INTEGER;
  BEGIN TRAN table_lock_tran;
  SAVE TRAN table_lock_save;
  DELETE FROM {db}.{owner}.VYR_table_locks WITH (TABLOCKX)
    WHERE vyr_id = @vyrIdVal AND registration_id = @registrationIdVal;
  EXECUTE {db}.{owner}.VYR_table_check_lock_conflicts @vyrIdVal, @registrationIdVal, @lockTypeVal, @isConflictVal OUTPUT;
  IF @isConflictVal = 0
  BEGIN
    INSERT INTO {db}.{owner}.VYR_table_locks (vyr_id, registration_id, lock_type)
      VALUES (@vyrIdVal, @registrationIdVal, @lockTypeVal);
    SET @ret_val = 0;
    COMMIT TRAN table_lock_tran;
  END
  ELSE
  BEGIN
    SET @ret_val = -49;
    ROLLBACK TRAN table_lock_save;
    COMMIT TRAN table_lock_tran;
  END;
  RETURN @ret_val
