-- The extent of a spatial column: a registered layer's, else computed over the column's
-- values (a geography through its geometry form).
CREATE PROCEDURE {owner}.get_extent
  @owner NVARCHAR(128), @table NVARCHAR(128), @column NVARCHAR(128), @minx DOUBLE PRECISION OUTPUT, @miny DOUBLE PRECISION OUTPUT, @maxx DOUBLE PRECISION OUTPUT, @maxy DOUBLE PRECISION OUTPUT
AS
  SET NOCOUNT ON;
  DECLARE @layer_table NVARCHAR(128), @metadata INT, @found INT, @type NVARCHAR(128), @value NVARCHAR(600), @sql NVARCHAR(2048), @msg NVARCHAR(512);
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
    SELECT @found = 1, @minx = minx, @miny = miny, @maxx = maxx, @maxy = maxy FROM {owner}.VYR_layers WHERE owner = @owner AND table_name = @layer_table AND spatial_column = @column;
    IF @found = 1
      RETURN;
  END;
  SELECT @type = DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = @owner AND TABLE_NAME = @layer_table AND COLUMN_NAME = @column;
  IF @type IS NULL
  BEGIN
    SELECT @msg = N'Class ' + @owner + N'.' + @table + N'.' + @column + N' does not exist.';
    RAISERROR (@msg, 16, -1);
    RETURN;
  END;
  IF @type = N'geometry'
    SELECT @value = QUOTENAME(@column);
  ELSE IF @type = N'geography'
    SELECT @value = N'geometry::STGeomFromWKB(' + QUOTENAME(@column) + N'.STAsBinary(), ' + QUOTENAME(@column) + N'.STSrid)';
  ELSE
  BEGIN
    SELECT @msg = N'Column ' + @owner + N'.' + @table + N'.' + @column + N' is not a geometry or geography column.';
    RAISERROR (@msg, 16, -1);
    RETURN;
  END;
  SELECT @sql = N'SELECT @x1 = MIN(' + @value + N'.STEnvelope().STPointN(1).STX), @y1 = MIN(' + @value + N'.STEnvelope().STPointN(1).STY), @x2 = MAX(' + @value + N'.STEnvelope().STPointN(3).STX), @y2 = MAX(' + @value + N'.STEnvelope().STPointN(3).STY) FROM ' + QUOTENAME(@owner) + N'.' + QUOTENAME(@layer_table) + N' WHERE ' + QUOTENAME(@column) + N' IS NOT NULL';
  EXECUTE sp_executesql @sql, N'@x1 FLOAT OUTPUT, @y1 FLOAT OUTPUT, @x2 FLOAT OUTPUT, @y2 FLOAT OUTPUT', @x1 = @minx OUTPUT, @y1 = @miny OUTPUT, @x2 = @maxx OUTPUT, @y2 = @maxy OUTPUT
