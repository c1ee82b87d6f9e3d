-- Closes a state (2) or opens it again; the time goes out either way.
CREATE PROCEDURE {owner}.VYR_state_def_update
  @stateIdVal BIGINT, @OpenOrCloseVal INTEGER, @clTimeVal DATETIME OUTPUT
AS
  SET NOCOUNT ON;
  DECLARE @closingVal DATETIME;
  SELECT @clTimeVal = GETDATE();
  SET @closingVal = NULL;
  IF @OpenOrCloseVal = 2
    SET @closingVal = @clTimeVal;
  BEGIN TRAN state_def_update;
  UPDATE {db}.{owner}.VYR_states SET closing_time = @closingVal WHERE state_id = @stateIdVal;
  COMMIT TRAN state_def_update
