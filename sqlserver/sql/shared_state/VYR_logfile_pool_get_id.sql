-- Hands a pooled log table to a connection: a free one, else (when asked) one whose
-- holder is no longer alive ({live_connections}: the vyr ids of the live connections),
-- emptied before it is returned; 0 when there is none. The pool is read under an
-- exclusive table lock held to the end of the transaction, so two callers never get the
-- same table.
CREATE PROCEDURE {owner}.VYR_logfile_pool_get_id
  @vyrIdVal INTEGER, @checkOrphansVal INTEGER, @useTruncateVal INTEGER
{execute_as}AS
  DECLARE @table_id INTEGER, @empty_sql NVARCHAR(64);
  BEGIN TRAN logfile_tran;
  SET @table_id = 0;
  SELECT TOP 1 @table_id = table_id FROM {db}.{owner}.VYR_logfile_pool WITH (TABLOCKX, HOLDLOCK)
    WHERE vyr_id IS NULL;
  IF @table_id > 0
    UPDATE {db}.{owner}.VYR_logfile_pool SET vyr_id = @vyrIdVal WHERE table_id = @table_id
  ELSE IF @checkOrphansVal = 1
  BEGIN
    SELECT TOP 1 @table_id = p.table_id FROM {db}.{owner}.VYR_logfile_pool p
      LEFT JOIN ({live_connections}) l ON p.vyr_id = l.vyr_id WHERE l.vyr_id IS NULL;
    IF @table_id > 0
      UPDATE {db}.{owner}.VYR_logfile_pool SET vyr_id = @vyrIdVal WHERE table_id = @table_id;
  END;
  IF @table_id > 0
  BEGIN
    IF @useTruncateVal = 1
      SET @empty_sql = N'TRUNCATE TABLE {owner}.VYR_logpool_' + CAST(@table_id AS NVARCHAR(12))
    ELSE
      SET @empty_sql = N'DELETE FROM {owner}.VYR_logpool_' + CAST(@table_id AS NVARCHAR(12));
    EXEC (@empty_sql);
  END;
  COMMIT TRAN logfile_tran;
  RETURN @table_id
