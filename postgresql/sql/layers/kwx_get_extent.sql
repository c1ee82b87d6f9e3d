DECLARE
  l_schema text;
  l_table  text;
  l_base   text;
  l_type   text;
  l_col    text := quote_ident(LOWER(i_column_name));
BEGIN
  i_result := 0;
  IF UPPER(i_option) IS NULL OR UPPER(i_option) NOT IN ('CALCULATE', 'METADATA') THEN
    RAISE NOTICE 'Invalid option - get_extent options are ''CALCULATE'' or ''METADATA''';
    i_result := -66;
    RETURN;
  END IF;
{{SPATIAL_LOOKUP}}
{{COLUMN_WORD}}
  IF l_type IS NULL THEN
    RAISE NOTICE 'Class %.% does not exist.', l_schema, l_table;
    i_result := -37;
    RETURN;
  END IF;
  IF UPPER(i_option) = 'METADATA' THEN
    BEGIN
      SELECT a.minx, a.maxx, a.miny, a.maxy INTO STRICT i_minx, i_maxx, i_miny, i_maxy FROM {{LAYERS}} a
       WHERE a.owner = l_schema AND a.table_name = l_table LIMIT 1;
    EXCEPTION WHEN undefined_table OR no_data_found THEN
      i_result := -220;
    END;
    RETURN;
  END IF;
  IF l_type = 'ST_GEOMETRY' THEN
    EXECUTE 'SELECT min(ST_MinX(' || l_col || ')), max(ST_MaxX(' || l_col || ')), min(ST_MinY(' || l_col ||
            ')), max(ST_MaxY(' || l_col || ')) FROM ' || quote_ident(l_schema) || '.' || quote_ident(l_table) ||
            ' WHERE ' || l_col || ' IS NOT NULL' INTO i_minx, i_maxx, i_miny, i_maxy;
  ELSIF l_type = 'GEOMETRY' THEN
    -- The 3D extent aggregate of current PostGIS (formerly ST_extent3D).
    EXECUTE 'SELECT public.ST_XMin(b), public.ST_XMax(b), public.ST_YMin(b), public.ST_YMax(b) FROM (SELECT '
            'public.ST_3DExtent(' || l_col ||
            ') b FROM ' || quote_ident(l_schema) || '.' || quote_ident(l_table) || ' WHERE ' || l_col ||
            ' IS NOT NULL) e' INTO i_minx, i_maxx, i_miny, i_maxy;
  ELSE
    i_result := -4;
  END IF;
END;
