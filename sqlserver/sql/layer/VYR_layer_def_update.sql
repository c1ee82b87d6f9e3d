-- A layer keeping CAD data beside a geometry attribute loses its CAD side table only
-- when the update takes the CAD bit or the geometry attribute away: any other update
-- (a description, an extent) leaves the CAD data where it is.
CREATE PROCEDURE {owner}.VYR_layer_def_update
  @descVal NVARCHAR(65), @g1Val FLOAT, @g2Val FLOAT, @g3Val FLOAT, @minxVal FLOAT, @minyVal FLOAT, @maxxVal FLOAT,
  @maxyVal FLOAT, @minzVal FLOAT, @maxzVal FLOAT, @minmVal FLOAT, @maxmVal FLOAT, @efVal INTEGER,
  @layerMaskVal INTEGER, @layerConVal NVARCHAR(32), @optArrSize INTEGER, @statDateVal INTEGER, @minIdVal INTEGER,
  @layerIdVal INTEGER, @geometryTypeVal INTEGER, @secondarySridVal INTEGER
AS
  SET NOCOUNT ON;
  DECLARE @cad_mask INTEGER, @geom_col_mask INTEGER, @spatial_type_mask INTEGER, @owner NVARCHAR(32),
    @eflags INTEGER, @layer_mask INTEGER, @drop_sql NVARCHAR(400);
  SET @cad_mask = 4194304;
  SET @geom_col_mask = 33554432;
  SET @spatial_type_mask = 134250496;
  SELECT @owner = owner, @eflags = eflags, @layer_mask = layer_mask FROM {db}.{owner}.VYR_layers
    WHERE layer_id = @layerIdVal;
  IF @owner IS NOT NULL AND (@eflags & @spatial_type_mask) = @spatial_type_mask AND (@eflags & @cad_mask) = @cad_mask
      AND (@layer_mask & @geom_col_mask) = @geom_col_mask
      AND ((@efVal & @cad_mask) = 0 OR (@layerMaskVal & @geom_col_mask) = 0)
  BEGIN
    SET @drop_sql = N'DROP TABLE ' + DB_NAME() + N'.' + @owner + N'.VYR_GEOMETRY' + CAST(@layerIdVal AS NVARCHAR(12));
    EXECUTE (@drop_sql);
  END;
  UPDATE {db}.{owner}.VYR_layers SET description = @descVal, gsize1 = @g1Val, gsize2 = @g2Val, gsize3 = @g3Val,
      minx = @minxVal, miny = @minyVal, maxx = @maxxVal, maxy = @maxyVal, minz = @minzVal, maxz = @maxzVal,
      minm = @minmVal, maxm = @maxmVal, eflags = @efVal, layer_mask = @layerMaskVal, layer_config = @layerConVal,
      optimal_array_size = @optArrSize, stats_date = @statDateVal, minimum_id = @minIdVal,
      secondary_srid = @secondarySridVal
    WHERE layer_id = @layerIdVal;
  UPDATE g SET g.geometry_type = @geometryTypeVal FROM {db}.{owner}.VYR_geometry_columns g, {db}.{owner}.VYR_layers l
    WHERE l.layer_id = @layerIdVal AND l.database_name = g.f_table_catalog AND l.owner = g.f_table_schema
      AND l.table_name = g.f_table_name AND l.spatial_column = g.f_geometry_column
