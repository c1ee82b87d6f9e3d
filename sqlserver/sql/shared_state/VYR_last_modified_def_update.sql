-- A table's stamp never stands still nor moves back; the caller gets back the time
-- stored. A first stamp goes in as passed.
CREATE PROCEDURE {owner}.VYR_last_modified_def_update
  @tableNameVal SYSNAME, @newTimeVal DATETIME OUTPUT
AS
  SET NOCOUNT ON;
  DECLARE @current DATETIME;
  BEGIN TRAN last_modified_tran;
  SELECT @current = time_last_modified FROM {db}.{owner}.VYR_tables_modified WITH (TABLOCKX, HOLDLOCK)
    WHERE table_name = @tableNameVal;
  IF @current IS NULL
    INSERT INTO {db}.{owner}.VYR_tables_modified (table_name, time_last_modified) VALUES (@tableNameVal, @newTimeVal)
  ELSE
  BEGIN
    IF DATEDIFF(second, @current, @newTimeVal) <= 0
      SET @newTimeVal = DATEADD(second, 1, @current);
    UPDATE {db}.{owner}.VYR_tables_modified SET time_last_modified = @newTimeVal WHERE table_name = @tableNameVal;
  END;
  COMMIT TRAN last_modified_tran
