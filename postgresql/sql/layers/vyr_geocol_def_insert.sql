-- Registers or completes a spatial column, in the caller's own name unless admin.
DECLARE
  tmpval          integer;
  l_current_user  varchar(32);
BEGIN
  SELECT INTO l_current_user session_user;
  IF l_current_user <> '{{ADMIN}}' AND l_current_user <> f_table_ownerVAR THEN
    RAISE EXCEPTION 'Not owner of table %.%', f_table_schemaVAR, f_table_nameVAR;
  END IF;
  SELECT 1 FROM {{GEOCOL}} INTO tmpval
   WHERE f_table_catalog = f_table_catalogVAR AND f_table_schema = f_table_schemaVAR
     AND f_table_name = f_table_nameVAR AND f_geometry_column = f_geometry_columnVAR
     AND storage_type IS NULL;
  IF NOT FOUND THEN
    INSERT INTO {{GEOCOL}} (f_table_catalog, f_table_owner, f_table_schema, f_table_name, f_geometry_column,
        storage_type, geometry_type, properties, coord_dimension, max_ppr, srid)
    VALUES (f_table_catalogVAR, f_table_ownerVAR, f_table_schemaVAR, f_table_nameVAR, f_geometry_columnVAR,
        g_storage_typeVAR, g_geometry_typeVAR, g_propertiesVAR, g_coord_dimensionVAR, max_pprVAR, sridVAR);
  ELSE
    UPDATE {{GEOCOL}}
       SET storage_type = g_storage_typeVAR,
           geometry_type = g_geometry_typeVAR,
           properties = g_propertiesVAR,
           coord_dimension = g_coord_dimensionVAR,
           max_ppr = max_pprVAR
     WHERE f_table_catalog = f_table_catalogVAR AND f_table_schema = f_table_schemaVAR
       AND f_table_name = f_table_nameVAR AND f_geometry_column = f_geometry_columnVAR
       AND storage_type IS NULL;
  END IF;
  RETURN 0;
END;
