-- The open edit state of a connection under a parent, which is closed with the new
-- state's creation time when still open. The connection's exclusive lock goes in
-- directly: the state is new, so nothing can conflict.
CREATE PROCEDURE {owner}.VYR_state_new_edit
  @stateIdVal BIGINT, @ownerVal NVARCHAR(32), @pStateIdVal BIGINT, @pLineageNameVal BIGINT OUTPUT,
  @vyrIdVal INTEGER, @crTimeVal DATETIME OUTPUT
AS
  SET NOCOUNT ON;
  SET XACT_ABORT OFF;
  DECLARE @lineageVal BIGINT, @parentClosedVal DATETIME, @msg NVARCHAR(2048), @errNo INTEGER, @errSeverity INTEGER,
    @errState INTEGER, @errProc NVARCHAR(128), @errLine INTEGER;
  BEGIN TRAN state_new_edit;
  SELECT @parentClosedVal = closing_time FROM {db}.{owner}.VYR_states WHERE state_id = @pStateIdVal;
  SELECT @crTimeVal = GETDATE();
  IF @parentClosedVal IS NULL
    UPDATE {db}.{owner}.VYR_states SET closing_time = @crTimeVal WHERE state_id = @pStateIdVal;
  SET @lineageVal = @pLineageNameVal;
  BEGIN TRY
    INSERT INTO {db}.{owner}.VYR_states (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name)
      VALUES (@stateIdVal, @ownerVal, @crTimeVal, NULL, @pStateIdVal, @lineageVal);
  END TRY
  BEGIN CATCH
    IF ERROR_NUMBER() = 2627
    BEGIN
      SET @lineageVal = @stateIdVal;
      INSERT INTO {db}.{owner}.VYR_states (state_id, owner, creation_time, closing_time, parent_state_id, lineage_name)
        VALUES (@stateIdVal, @ownerVal, @crTimeVal, NULL, @pStateIdVal, @lineageVal);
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
  INSERT INTO {db}.{owner}.VYR_state_locks (vyr_id, state_id, autolock, lock_type)
    VALUES (@vyrIdVal, @stateIdVal, 'N', 'E');
  COMMIT TRAN state_new_edit
