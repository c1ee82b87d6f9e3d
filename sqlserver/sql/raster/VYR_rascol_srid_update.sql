CREATE PROCEDURE {owner}.VYR_rascol_srid_update
  @sridVal INTEGER, @rastercolumn_idVal INTEGER
AS
  SET NOCOUNT ON;
  UPDATE {db}.{owner}.VYR_raster_columns SET srid = @sridVal WHERE rastercolumn_id = @rastercolumn_idVal
