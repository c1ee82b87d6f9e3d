-- The spatial reference of a spatial column: a registered layer's, else the DBMS's for the
-- SRID of the column's first value.
CREATE PROCEDURE {owner}.spatial_ref_info
  @owner NVARCHAR(128), @table NVARCHAR(128), @column NVARCHAR(128), @wkid INT OUTPUT, @wkt NVARCHAR(4000) OUTPUT, @st_srid INT OUTPUT
AS
  SET NOCOUNT ON;
  DECLARE @layer_table NVARCHAR(128), @metadata INT, @found INT, @sql NVARCHAR(1024);
  SELECT @layer_table = @table;
  SELECT @metadata = 0;
  IF EXISTS (SELECT 1 FROM {owner}.VYR_table_registry WHERE owner = @owner AND table_name = @table)
    SELECT @metadata = 1;
  ELSE
  BEGIN
    SELECT @layer_table = table_name, @metadata = 1 FROM {owner}.VYR_table_registry WHERE owner = @owner AND imv_view_name = @table;
  END;
  IF @metadata = 1
  BEGIN
    SELECT @found = 0;
    SELECT @found = 1, @wkid = S.auth_srid, @wkt = S.srtext, @st_srid = S.srid FROM {owner}.VYR_layers L INNER JOIN {owner}.VYR_spatial_references S ON S.srid = L.srid WHERE L.owner = @owner AND L.table_name = @layer_table AND L.spatial_column = @column;
    IF @found = 1
      RETURN;
  END;
  SELECT @sql = N'SELECT TOP 1 @srid = ' + QUOTENAME(@column) + N'.STSrid FROM ' + QUOTENAME(@owner) + N'.' + QUOTENAME(@layer_table) + N' WHERE ' + QUOTENAME(@column) + N' IS NOT NULL';
  EXECUTE sp_executesql @sql, N'@srid INT OUTPUT', @srid = @st_srid OUTPUT;
  SELECT @wkid = spatial_reference_id, @wkt = well_known_text FROM sys.spatial_reference_systems WHERE spatial_reference_id = @st_srid
