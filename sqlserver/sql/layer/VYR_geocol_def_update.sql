-- The spatial reference of a layer's row; the geometry-columns table is not touched.
CREATE PROCEDURE {owner}.VYR_geocol_def_update
  @layerIdVal INTEGER, @srTextVal VARCHAR(2048), @xycluster_tolVal FLOAT, @zcluster_tolVal FLOAT,
  @mcluster_tolVal FLOAT
AS
  SET NOCOUNT ON;
  UPDATE {db}.{owner}.VYR_spatial_references SET srtext = @srTextVal, xycluster_tol = @xycluster_tolVal,
      zcluster_tol = @zcluster_tolVal, mcluster_tol = @mcluster_tolVal
    WHERE srid IN (SELECT srid FROM {db}.{owner}.VYR_layers WHERE layer_id = @layerIdVal)
