-- The CAD side table of a layer that has the CAD bit, in the current database; NULL for
-- a table without a layer or a layer without CAD data.
CREATE FUNCTION {owner}.VYR_get_cad_table_name (@owner NVARCHAR(128), @table NVARCHAR(128),
  @spatial_column NVARCHAR(128))
RETURNS NVARCHAR(128)
AS
BEGIN
  DECLARE @layer_id INTEGER, @eflags INTEGER, @name NVARCHAR(200);
  SELECT @layer_id = layer_id, @eflags = eflags FROM {db}.{owner}.VYR_layers
    WHERE owner = @owner AND table_name = @table AND spatial_column = @spatial_column;
  IF @layer_id IS NULL
    RETURN NULL;
  IF (@eflags & 4194304) = 4194304
  BEGIN
    SET @name = DB_NAME() + N'.' + @owner + N'.VYR_GEOMETRY' + CAST(@layer_id AS NVARCHAR(12));
    RETURN @name;
  END;
  RETURN NULL;
END
