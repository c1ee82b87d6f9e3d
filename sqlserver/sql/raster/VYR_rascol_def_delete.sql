CREATE PROCEDURE {owner}.VYR_rascol_def_delete
  @rascol_idVal INTEGER
AS
  SET NOCOUNT ON;
  DELETE FROM {db}.{owner}.VYR_raster_columns WHERE rastercolumn_id = @rascol_idVal
