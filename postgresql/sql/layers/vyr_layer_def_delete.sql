DECLARE
  sql_code integer;
BEGIN
  sql_code := -1;
  IF {{LAYER_CHECK}}(old_layer_id) IS TRUE THEN
    sql_code := 0;
-- geocol:begin
    DELETE FROM {{GEOCOL}} WHERE
      (f_table_owner, f_table_schema, f_table_name, f_geometry_column) =
      (SELECT owner,schema, table_name,spatial_column FROM {{LAYERS}}
        WHERE layer_id = old_layer_id);
-- geocol:end
    DELETE FROM {{LAYERS}} WHERE layer_id = old_layer_id;
    IF NOT FOUND THEN
      sql_code := -20;
    END IF;
  END IF;
  RETURN sql_code;
END;
