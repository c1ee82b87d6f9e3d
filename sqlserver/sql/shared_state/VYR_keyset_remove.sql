-- The table name enters the statement quoted as an identifier.
CREATE PROCEDURE {owner}.VYR_keyset_remove
  @tableNameVal SYSNAME
AS
  BEGIN
    DECLARE @sql NVARCHAR(256);
    BEGIN TRAN keyset_tran;
    SET @sql = N'DROP TABLE {owner}.' + QUOTENAME(@tableNameVal);
    EXECUTE (@sql);
    COMMIT TRAN keyset_tran;
  END
