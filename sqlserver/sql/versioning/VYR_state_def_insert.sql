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
  BEGIN TRY
    INSERT INTO {db}.{owner}.VYR_states (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name)
      VALUES (@stateIdVal, @ownerVal, @crTimeVal, @clTimeVal, @pStateIdVal, @lineageVal);
  END TRY
  BEGIN CATCH
    IF ERROR_NUMBER() = 2627
    BEGIN
      SET @lineageVal = @stateIdVal;
      INSERT INTO {db}.{owner}.VYR_states (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name)
        VALUES (@stateIdVal, @ownerVal, @crTimeVal, @clTimeVal, @pStateIdVal, @lineageVal);
    END
    ELSE
    BEGIN
      SELECT @errNo = ERROR_NUMBER(), @errSeverity = ERROR_SEVERITY(), @errState = ERROR_STATE(),
        @errProc = ISNULL(ERROR_PROCEDURE(), '-'), @errLine = ERROR_LINE(),
        @msg = N'Error %d, Level %d, State %d, Procedure %s, Line %d, ' + N'Message: ' + ERROR_MESSAGE();
      RAISERROR (@msg, @errSeverity, 1, @errNo, @errSeverity, @errState, @errProc, @errLine);
      RETURN;
    END;
  END CATCH;
  IF @lineageVal <> @pLineageNameVal
  BEGIN
    INSERT INTO {db}.{owner}.VYR_state_lineages (lineage_name, lineage_id) SELECT @lineageVal, lineage_id
      FROM {db}.{owner}.VYR_state_lineages WHERE lineage_name = @pLineageNameVal AND lineage_id <= @pStateIdVal;
    SET @pLineageNameVal = @lineageVal;
  END;
  INSERT INTO {db}.{owner}.VYR_state_lineages (lineage_name, lineage_id) VALUES (@lineageVal, @stateIdVal);
  EXECUTE {db}.{owner}.VYR_state_lock_def_insert @vyrIdVal, @stateIdVal, 'Y', 'M';
  COMMIT TRAN state_insert
