-- The feature table's rows of this layer only: f<id> of the layer's own database and
-- owner, not a table of that name elsewhere.
CREATE PROCEDURE {owner}.VYR_layer_srid_update
  @sridVal INTEGER, @layeridVal INTEGER
AS
  SET NOCOUNT ON;
  UPDATE {db}.{owner}.VYR_layers SET srid = @sridVal WHERE layer_id = @layeridVal;
  UPDATE g SET g.srid = @sridVal FROM {db}.{owner}.VYR_geometry_columns g, {db}.{owner}.VYR_layers l
    WHERE l.layer_id = @layeridVal AND g.g_table_name = N'f' + CAST(@layeridVal AS NVARCHAR(12))
      AND g.g_table_catalog = l.database_name AND g.g_table_schema = l.owner
