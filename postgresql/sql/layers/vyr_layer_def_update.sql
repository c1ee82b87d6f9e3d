DECLARE
  sql_code              integer;
  layer_owner           {{LAYERS}}.owner%TYPE;
  layer_schema          {{LAYERS}}.schema%TYPE;
  layer_table_name      {{LAYERS}}.table_name%TYPE;
  layer_spatial_column  {{LAYERS}}.spatial_column%TYPE;
BEGIN
  sql_code := -1;
  IF {{LAYER_CHECK}}(i_layer_id) IS TRUE THEN
    sql_code := 0;
    UPDATE {{LAYERS}}
       SET description = i_description, gsize1 = i_gsize1, gsize2 = i_gsize2, gsize3 = i_gsize3,
           minx = i_minx, miny = i_miny, maxx = i_maxx, maxy = i_maxy, eflags = i_eflags,
           layer_mask = i_layer_mask, layer_config = i_layer_config,
           optimal_array_size = i_optimal_array_size, stats_date = i_stats_date,
           minimum_id = i_minimum_id, minz = i_minz, minm = i_minm, maxz = i_maxz, maxm = i_maxm
     WHERE layer_id = i_layer_id;
    IF NOT FOUND THEN
      RETURN -1005;
    END IF;
    SELECT owner, schema, table_name, spatial_column
      INTO layer_owner, layer_schema, layer_table_name, layer_spatial_column
      FROM {{LAYERS}} WHERE layer_id = i_layer_id;
    IF NOT FOUND THEN
      RAISE EXCEPTION 'Layer % not found.', i_layer_id;
    END IF;
-- geocol:begin
    UPDATE {{GEOCOL}}
       SET   geometry_type = i_geometry_type
     WHERE layer_owner = f_table_owner AND layer_schema = f_table_schema
       AND layer_table_name = f_table_name AND layer_spatial_column = f_geometry_column;
-- geocol:end
  END IF;
  RETURN 0;
END;
