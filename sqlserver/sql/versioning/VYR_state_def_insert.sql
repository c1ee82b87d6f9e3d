-- Creates a state, closed (2) or open, on its parent's lineage; when the parent already
-- has a child there (2627 on the parent and lineage key) the state starts a lineage of
-- its own, named after itself, that copies the parent's ancestors. The new state is
-- marked before the commit, so a concurrent compress never sees it unmarked.
CREATE PROCEDURE {owner}.VYR_state_def_insert
  @stateIdVal BIGINT, @ownerVal NVARCHAR(32), @pStateIdVal BIGINT, @pLineageNameVal BIGINT OUTPUT,
  @vyrIdVal INTEGER, @OpenOrCloseVal INTEGER, @crTimeVal DATETIME OUTPUT
AS
  SET NOCOUNT ON;
  SET XACT_ABORT OFF;
  DECLARE @lineageVal BIGINT, @clTimeVal DATETIME, @msg NVARCHAR(2048), @errNo INTEGER, @errSeverity INTEGER,
    @errState INTEGER, @errProc NVARCHAR(128), @errLine INTEGER;
  SET @lineageVal = @pLineageNameVal;
  SELECT @crTimeVal = GETDATE();
  SET @clTimeVal = NULL;
  IF @OpenOrCloseVal = 2
    SET @clTimeVal = @crTimeVal;
  BEGIN TRAN state_insert;
  {insert_state}
  EXECUTE {db}.{owner}.VYR_state_lock_def_insert @vyrIdVal, @stateIdVal, 'Y', 'M';
  COMMIT TRAN state_insert
