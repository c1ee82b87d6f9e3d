CREATE PROCEDURE {owner}.VYR_column_registry_def_delete
  @dbNameVal NVARCHAR(32), @tabNameVal SYSNAME, @ownerVal NVARCHAR(32), @colNameVal NVARCHAR(32)
AS
  SET NOCOUNT ON;
  DELETE FROM {db}.{owner}.VYR_column_registry WHERE database_name = @dbNameVal AND table_name = @tabNameVal
    AND owner = @ownerVal AND column_name = @colNameVal
