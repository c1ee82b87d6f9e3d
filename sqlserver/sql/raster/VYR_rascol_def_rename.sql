CREATE PROCEDURE {owner}.VYR_rascol_def_rename
  @table_nameVal SYSNAME, @rastercolumn_idVal INTEGER
AS
  SET NOCOUNT ON;
  UPDATE {db}.{owner}.VYR_raster_columns SET table_name = @table_nameVal WHERE rastercolumn_id = @rastercolumn_idVal
