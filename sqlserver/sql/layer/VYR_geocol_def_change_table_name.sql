-- Joined on the layer's row, which still holds the old table name.
CREATE PROCEDURE {owner}.VYR_geocol_def_change_table_name
  @tabNameVal SYSNAME, @layerIdVal INTEGER
AS
  SET NOCOUNT ON;
  UPDATE g SET g.f_table_name = @tabNameVal FROM {db}.{owner}.VYR_geometry_columns g, {db}.{owner}.VYR_layers l
    WHERE l.layer_id = @layerIdVal AND g.f_table_catalog = l.database_name AND g.f_table_schema = l.owner
      AND g.f_table_name = l.table_name AND g.f_geometry_column = l.spatial_column
