-- The table name enters the statement quoted as an identifier and the keyset id as a
-- typed parameter, never as text.
CREATE PROCEDURE {owner}.VYR_keyset_delete
  @tableNameVal SYSNAME, @keysetIdVal INTEGER
AS
  BEGIN
    DECLARE @sql NVARCHAR(256);
    BEGIN TRAN keyset_tran;
    SET @sql = N'DELETE FROM {owner}.' + QUOTENAME(@tableNameVal) + N' WHERE KEYSET_ID = @keyset_id';
    EXECUTE sp_executesql @sql, N'@keyset_id INTEGER', @keyset_id = @keysetIdVal;
    COMMIT TRAN keyset_tran;
  END
