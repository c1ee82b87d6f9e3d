-- Whether this database holds a kwexstore: its own change-stamp table, else a
-- registration of it in the central vyr database (absent or unreadable: FALSE).
CREATE PROCEDURE {owner}.isKwexstore
  @iskwx VARCHAR(5) OUTPUT
AS
  SET NOCOUNT ON;
  DECLARE @count INT, @sql NVARCHAR(512), @database NVARCHAR(128);
  IF EXISTS (SELECT 1 FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'KWX_TABLES_LAST_MODIFIED' AND TABLE_SCHEMA IN ('vyr', 'dbo'))
  BEGIN
    SELECT @iskwx = 'TRUE';
    RETURN;
  END;
  SELECT @iskwx = 'FALSE';
  SELECT @database = DB_NAME();
  BEGIN TRY
    SELECT @sql = N'SELECT @count = COUNT(*) FROM vyr.vyr.VYR_table_registry WHERE database_name = @database';
    EXECUTE sp_executesql @sql, N'@count INT OUTPUT, @database NVARCHAR(128)', @count = @count OUTPUT, @database = @database;
    IF @count > 0
      SELECT @iskwx = 'TRUE';
  END TRY
  BEGIN CATCH
    SELECT @iskwx = 'FALSE';
  END CATCH
