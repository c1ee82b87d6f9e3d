-- The geometry types of a spatial column: one row a shape type of a layer's flags, else
-- the type of the column's first value.
CREATE PROCEDURE {owner}.geometry_type
  @owner NVARCHAR(128), @table NVARCHAR(128), @column NVARCHAR(128)
AS
  SET NOCOUNT ON;
  DECLARE @eflags INT, @layers INT, @multi VARCHAR(5), @zm VARCHAR(3), @type NVARCHAR(128), @sql NVARCHAR(1024), @msg NVARCHAR(512);
  SELECT @layers = COUNT(*) FROM {owner}.VYR_layers WHERE owner = @owner AND table_name = @table AND spatial_column = @column;
  IF @layers = 1
  BEGIN
    SELECT @eflags = eflags FROM {owner}.VYR_layers WHERE owner = @owner AND table_name = @table AND spatial_column = @column;
    SELECT @multi = '';
    SELECT @zm = '';
    IF (@eflags & 262144) = 262144
      SELECT @multi = 'MULTI';
    IF (@eflags & 65536) = 65536
      SELECT @zm = ' Z';
    IF (@eflags & 524288) = 524288
      SELECT @zm = ISNULL(NULLIF(@zm, ''), ' ') + 'M';
    SELECT geometry_type FROM (SELECT 1 AS shape_flag, 'NIL' AS geometry_type UNION ALL SELECT 2, @multi + 'POINT' + @zm UNION ALL SELECT 4, @multi + 'LINESTRING' + @zm UNION ALL SELECT 8, @multi + 'SIMPLELINESTRING' + @zm UNION ALL SELECT 16, @multi + 'POLYGON' + @zm) AS shapes WHERE (@eflags & shape_flag) = shape_flag ORDER BY shape_flag;
    RETURN;
  END;
  SELECT @type = T.name FROM sys.columns C INNER JOIN sys.types T ON T.user_type_id = C.user_type_id WHERE C.object_id = OBJECT_ID(QUOTENAME(@owner) + N'.' + QUOTENAME(@table)) AND C.name = @column;
  IF @type IS NULL OR @type NOT IN ('geometry', 'geography')
  BEGIN
    SELECT @msg = N'Spatial column ' + @owner + N'.' + @table + N'.' + @column + N' does not exist.';
    RAISERROR (@msg, 16, -1);
    RETURN;
  END;
  SELECT @sql = N'SELECT TOP 1 UPPER(' + QUOTENAME(@column) + N'.STGeometryType()) AS geometry_type FROM ' + QUOTENAME(@owner) + N'.' + QUOTENAME(@table) + N' WHERE ' + QUOTENAME(@column) + N' IS NOT NULL';
  EXECUTE sp_executesql @sql
