DECLARE
  layer_owner           {{LAYERS}}.owner%TYPE;
  layer_schema          {{LAYERS}}.schema%TYPE;
  layer_table_name      {{LAYERS}}.table_name%TYPE;
  layer_spatial_column  {{LAYERS}}.spatial_column%TYPE;
BEGIN
  SELECT owner, schema, table_name, spatial_column
    INTO layer_owner, layer_schema, layer_table_name, layer_spatial_column
    FROM {{LAYERS}} WHERE layer_id = i_layer_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Layer % not found.', i_layer_id;
  END IF;
  -- Renaming another user's layer is refused.
  PERFORM {{LAYER_CHECK}}(i_layer_id);
-- geocol:begin
  UPDATE {{GEOCOL}} SET f_table_name = new_table_name
   WHERE (f_table_owner, f_table_schema, f_table_name, f_geometry_column) =
         (SELECT owner, schema, table_name, spatial_column FROM {{LAYERS}} WHERE layer_id = i_layer_id);
  IF NOT FOUND THEN
    RAISE EXCEPTION 'GEOMETRY_COLUMNS entry not found.';
  END IF;
-- geocol:end
  UPDATE {{LAYERS}} SET table_name = new_table_name WHERE layer_id = i_layer_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Could not update layer %.', i_layer_id;
  END IF;
  RETURN 0;
END;
