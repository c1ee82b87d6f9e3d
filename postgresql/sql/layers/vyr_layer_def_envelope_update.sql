-- A missing layer is no error; an existing one is changed by its owner or the admin.
-- Another user who may write rows into the layer's table (several users loading one
-- layer) may only grow the extent to take in the rows written: the new extent holds the
-- old one on every side.
DECLARE
  l RECORD;
  l_table oid;
  l_schema oid;
BEGIN
  SELECT owner, schema, table_name, minx, miny, maxx, maxy, minz, maxz, minm, maxm INTO l
    FROM {{LAYERS}} WHERE layer_id = i_layer_id;
  IF FOUND AND session_user::text <> '{{ADMIN}}' AND session_user::text <> l.owner THEN
    -- Looked up in the catalogue: this function's owner need not reach the schema.
    SELECT c.oid, n.oid INTO l_table, l_schema FROM pg_catalog.pg_class c
      JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname = l.schema AND c.relname = l.table_name;
    IF l_table IS NULL
       OR NOT has_schema_privilege(session_user, l_schema, 'USAGE')
       OR NOT has_table_privilege(session_user, l_table, 'INSERT, UPDATE')
       OR new_minx IS NULL OR new_miny IS NULL OR new_maxx IS NULL OR new_maxy IS NULL
       OR new_minx > l.minx OR new_miny > l.miny OR new_maxx < l.maxx OR new_maxy < l.maxy
       OR (l.minz IS NOT NULL AND (new_minz IS NULL OR new_minz > l.minz))
       OR (l.maxz IS NOT NULL AND (new_maxz IS NULL OR new_maxz < l.maxz))
       OR (l.minm IS NOT NULL AND (new_minm IS NULL OR new_minm > l.minm))
       OR (l.maxm IS NOT NULL AND (new_maxm IS NULL OR new_maxm < l.maxm)) THEN
      PERFORM {{LAYER_CHECK}}(i_layer_id);
    END IF;
  END IF;
  UPDATE {{LAYERS}}
     SET minx = new_minx, miny = new_miny, maxx = new_maxx, maxy = new_maxy,
         minz = new_minz, maxz = new_maxz, minm = new_minm, maxm = new_maxm
   WHERE layer_id = i_layer_id;
  RETURN 0;
END;
