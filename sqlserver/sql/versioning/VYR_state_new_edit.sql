-- The open edit state of a connection under a parent, which is closed with the new
-- state's creation time when still open. The connection's exclusive lock goes in
-- directly: the state is new, so nothing can conflict.
CREATE PROCEDURE {owner}.VYR_state_new_edit
  @stateIdVal BIGINT, @ownerVal NVARCHAR(32), @pStateIdVal BIGINT, @pLineageNameVal BIGINT OUTPUT,
  @vyrIdVal INTEGER, @crTimeVal DATETIME OUTPUT
AS
  SET NOCOUNT ON;
  SET XACT_ABORT OFF;
  DECLARE @lineageVal BIGINT, @clTimeVal DATETIME, @parentClosedVal DATETIME, @msg NVARCHAR(2048), @errNo INTEGER,
    @errSeverity INTEGER, @errState INTEGER, @errProc NVARCHAR(128), @errLine INTEGER;
  BEGIN TRAN state_new_edit;
  SELECT @parentClosedVal = closing_time FROM {db}.{owner}.VYR_states WHERE state_id = @pStateIdVal;
  SELECT @crTimeVal = GETDATE();
  IF @parentClosedVal IS NULL
    UPDATE {db}.{owner}.VYR_states SET closing_time = @crTimeVal WHERE state_id = @pStateIdVal;
  SET @lineageVal = @pLineageNameVal;
  SET @clTimeVal = NULL;
  {insert_state}
  INSERT INTO {db}.{owner}.VYR_state_locks (vyr_id, state_id, autolock, lock_type)
    VALUES (@vyrIdVal, @stateIdVal, 'N', 'E');
  COMMIT TRAN state_new_edit
