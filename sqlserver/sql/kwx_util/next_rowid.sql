-- A new row id of a registered table (or of the table behind a multiversioned view) from
-- the registration's id procedure, which serialises the callers.
CREATE PROCEDURE {owner}.next_rowid
  @owner NVARCHAR(128), @table NVARCHAR(128), @rowid INT OUTPUT
AS
  SET NOCOUNT ON;
  DECLARE @reg_id INT, @sql NVARCHAR(512), @msg NVARCHAR(512);
  SELECT @reg_id = registration_id FROM {db}.{owner}.VYR_table_registry WHERE owner = @owner AND table_name = @table;
  IF @reg_id IS NULL
    SELECT @reg_id = registration_id FROM {db}.{owner}.VYR_table_registry WHERE owner = @owner AND imv_view_name = @table;
  IF @reg_id IS NULL
  BEGIN
    SELECT @msg = N'Class ' + @table + N' not registered to the Kwexstore.';
    RAISERROR (@msg, 16, -1);
    RETURN;
  END;
  SELECT @sql = N'DECLARE @num_ids INT; EXECUTE ' + QUOTENAME(@owner) + N'.' + QUOTENAME(N'i' + CAST(@reg_id AS NVARCHAR(12)) + N'_get_ids') + N' 2, 1, @base_id OUTPUT, @num_ids OUTPUT';
  EXECUTE sp_executesql @sql, N'@base_id INT OUTPUT', @base_id = @rowid OUTPUT
