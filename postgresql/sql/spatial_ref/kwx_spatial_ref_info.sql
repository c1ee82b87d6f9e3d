DECLARE
  l_schema text;
  l_table  text;
  l_base   text;
  l_type   text;
  l_col    text := LOWER(i_column_name);
  l_srid   integer;
  l_wkid   integer;
  l_wkt    text;
  l_found  boolean := false;
BEGIN
  i_result := 0;
{{SPATIAL_LOOKUP}}
  BEGIN
    SELECT s.srid, s.cs_id, s.srtext INTO l_srid, l_wkid, l_wkt
      FROM {{LAYERS}} a JOIN public.vyr_spatial_references s ON s.srid = a.srid
     WHERE a.owner = l_schema AND a.table_name = l_table AND a.spatial_column = l_col;
    l_found := FOUND;
  EXCEPTION WHEN undefined_table THEN
    NULL;
  END;
  IF NOT l_found THEN
{{COLUMN_WORD}}
    IF l_type IS NULL THEN
      RAISE NOTICE 'Class %.%.% has no registered metadata.', l_schema, l_table, l_col;
      i_result := -37;
      RETURN;
    END IF;
    BEGIN
      IF l_type = 'ST_GEOMETRY' THEN
        SELECT s.srid, s.cs_id, s.srtext INTO l_srid, l_wkid, l_wkt
          FROM {{ST_COLUMNS}} g JOIN public.vyr_spatial_references s ON s.srid = g.srid
         WHERE g.schema_name = l_schema AND g.table_name = l_table AND g.column_name = l_col;
      ELSE
        SELECT NULL, g.srid, r.srtext INTO l_srid, l_wkid, l_wkt
          FROM public.geometry_columns g JOIN public.spatial_ref_sys r ON r.srid = g.srid
         WHERE g.f_table_schema = l_schema AND g.f_table_name = l_table AND g.f_geometry_column = l_col;
      END IF;
      l_found := FOUND;
    EXCEPTION WHEN undefined_table THEN
      l_found := false;
    END;
    IF NOT l_found THEN
      RAISE NOTICE 'Class %.%.% has no spatial reference.', l_schema, l_table, l_col;
      i_result := -255;
      RETURN;
    END IF;
  END IF;
  IF l_srid IS NOT NULL THEN st_srid := l_srid; END IF;
  IF l_wkid IS NOT NULL THEN wkid := l_wkid; END IF;
  IF l_wkt IS NOT NULL THEN wkt := l_wkt; END IF;
END;
