-- The spatial reference of a raster column's row.
CREATE PROCEDURE {owner}.VYR_rascol_spatial_reference_update
  @rastercolumn_idVal INTEGER, @srTextVal VARCHAR(2048), @xycluster_tolVal FLOAT, @zcluster_tolVal FLOAT,
  @mcluster_tolVal FLOAT
AS
  SET NOCOUNT ON;
  UPDATE {db}.{owner}.VYR_spatial_references SET srtext = @srTextVal, xycluster_tol = @xycluster_tolVal,
      zcluster_tol = @zcluster_tolVal, mcluster_tol = @mcluster_tolVal
    WHERE srid IN (SELECT srid FROM {db}.{owner}.VYR_raster_columns WHERE rastercolumn_id = @rastercolumn_idVal)
