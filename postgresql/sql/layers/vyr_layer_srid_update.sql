DECLARE
  schemaname  {{LAYERS}}.schema%TYPE;
  tabname     {{LAYERS}}.table_name%TYPE;
  dbname      {{LAYERS}}.database_name%TYPE;
BEGIN
  SELECT INTO  schemaname ly.schema FROM {{LAYERS}} ly WHERE ly.layer_id = l_layer_id;
  SELECT INTO  tabname ly.table_name FROM {{LAYERS}} ly WHERE ly.layer_id = l_layer_id;
  SELECT INTO  dbname ly.database_name FROM {{LAYERS}} ly WHERE ly.layer_id = l_layer_id;
  IF {{LAYER_CHECK}}(l_layer_id) IS TRUE THEN
    UPDATE {{LAYERS}} SET srid = new_srid WHERE layer_id = l_layer_id;
-- geocol:begin
    UPDATE {{GEOCOL}} SET srid = new_srid
     WHERE f_table_catalog = dbname AND f_table_name = tabname
       AND f_table_schema = schemaname;
-- geocol:end
  END IF;
  RETURN 0;
END;
