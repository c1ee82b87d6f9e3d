DECLARE
  l_schema  text;
  l_table   text;
  l_base    text;
  l_type    text;
  l_col     text := LOWER(i_column_name);
  l_flags   integer;
  l_entity  text;
  l_gtype   integer;
  l_pgtype  text;
  l_domain  text;
  l_dim     integer;
  l_z       boolean;
  l_m       boolean;
  points    boolean := false;
  lines     boolean := false;
  polys     boolean := false;
  multi     boolean := false;
  coll      boolean := false;
  generic   boolean := false;
  l_suffix  text := ' ';
  l_prefix  text := '';
  l_answer  text := '';
BEGIN
{{SPATIAL_LOOKUP}}
  BEGIN
    SELECT a.eflags INTO l_flags FROM {{LAYERS}} a
     WHERE a.owner = l_schema AND a.table_name = l_table AND a.spatial_column = l_col;
  EXCEPTION WHEN undefined_table THEN
    l_flags := NULL;
  END;
  IF l_flags IS NOT NULL THEN
    points := (l_flags & (1 << 1)) <> 0;
    lines := (l_flags & (1 << 2)) <> 0 OR (l_flags & (1 << 3)) <> 0;
    polys := (l_flags & (1 << 4)) <> 0;
    multi := (l_flags & (1 << 18)) <> 0;
  ELSE
{{COLUMN_WORD}}
    IF l_type IS NULL THEN
      RETURN NULL;
    END IF;
    IF l_type = 'ST_GEOMETRY' THEN
      BEGIN
        SELECT g.geometry_type, g.coord_dimension INTO l_gtype, l_dim FROM vyr.vyr_geometry_columns g
         WHERE g.f_table_schema = l_schema AND g.f_table_name = l_table AND g.f_geometry_column = l_col;
      EXCEPTION WHEN undefined_table THEN
        l_gtype := NULL;
      END;
      IF FOUND AND l_gtype IS NOT NULL THEN
        l_entity := CASE l_gtype WHEN 0 THEN 'GEOMETRY' WHEN 6 THEN 'COLLECTION' WHEN 1 THEN 'POINT'
                      WHEN 3 THEN 'LINESTRING' WHEN 5 THEN 'POLYGON' WHEN 7 THEN 'MULTIPOINT'
                      WHEN 9 THEN 'MULTILINESTRING' WHEN 11 THEN 'MULTIPOLYGON' END;
        IF l_dim = 4 THEN
          l_z := true; l_m := true;
        ELSIF l_dim <> 3 OR l_dim IS NULL THEN
          l_z := false; l_m := false;
        END IF;
      ELSE
        SELECT UPPER(c.domain_name) INTO l_domain FROM information_schema.columns c
         WHERE c.table_schema = l_schema AND c.table_name = l_table AND c.column_name = l_col;
        l_dim := 4; l_z := true; l_m := true;
        l_entity := CASE WHEN l_domain IS NULL OR l_domain = 'ST_GEOMETRY' THEN 'GEOMETRY'
                         WHEN l_domain = 'ST_GEOMCOLLECTION' THEN 'COLLECTION'
                         WHEN l_domain IN ('ST_POINT', 'ST_LINESTRING', 'ST_POLYGON', 'ST_MULTIPOINT',
                                           'ST_MULTILINESTRING', 'ST_MULTIPOLYGON') THEN substring(l_domain FROM 4)
                    END;
      END IF;
    ELSE
      BEGIN
        SELECT UPPER(g.type), g.coord_dimension INTO l_pgtype, l_dim FROM public.geometry_columns g
         WHERE g.f_table_schema = l_schema AND g.f_table_name = l_table AND g.f_geometry_column = l_col;
      EXCEPTION WHEN undefined_table THEN
        l_pgtype := NULL;
      END;
      IF l_pgtype IS NULL THEN
        RETURN NULL;
      END IF;
      l_m := l_dim = 4 OR (right(l_pgtype, 1) = 'M' AND l_pgtype <> 'GEOMETRYCOLLECTION');
      IF right(l_pgtype, 1) = 'M' THEN
        l_pgtype := left(l_pgtype, length(l_pgtype) - 1);
      END IF;
      l_z := l_dim = 4 OR (l_dim = 3 AND NOT l_m);
      l_entity := CASE WHEN l_pgtype = 'GEOMETRYCOLLECTION' THEN 'COLLECTION'
                       WHEN l_pgtype IN ('GEOMETRY', 'POINT', 'LINESTRING', 'POLYGON', 'MULTIPOINT',
                                         'MULTILINESTRING', 'MULTIPOLYGON') THEN l_pgtype END;
    END IF;
    points := l_entity IN ('POINT', 'MULTIPOINT');
    lines := l_entity IN ('LINESTRING', 'MULTILINESTRING');
    polys := l_entity IN ('POLYGON', 'MULTIPOLYGON');
    multi := l_entity LIKE 'MULTI%';
    coll := l_entity = 'COLLECTION';
    generic := l_entity = 'GEOMETRY';
  END IF;
  IF l_dim = 3 THEN
    l_suffix := CASE WHEN l_z IS NULL AND l_m IS NULL THEN ' Z ' WHEN l_m THEN ' M ' WHEN l_z THEN ' Z ' ELSE ' ' END;
  ELSIF l_dim = 4 THEN
    l_suffix := ' ZM ';
  END IF;
  IF multi THEN
    l_prefix := 'MULTI';
  END IF;
  IF coll THEN
    RETURN trim('COLLECTION' || l_suffix);
  END IF;
  IF generic THEN
    RETURN trim('POINT' || l_suffix || 'LINESTRING' || l_suffix || 'POLYGON' || l_suffix || 'MULTIPOINT' || l_suffix ||
                'MULTILINESTRING' || l_suffix || 'MULTIPOLYGON' || l_suffix);
  END IF;
  IF NOT (points OR lines OR polys) THEN
    RETURN 'EMPTY';
  END IF;
  IF points THEN l_answer := l_answer || l_prefix || 'POINT' || l_suffix; END IF;
  IF lines THEN l_answer := l_answer || l_prefix || 'LINESTRING' || l_suffix; END IF;
  IF polys THEN l_answer := l_answer || l_prefix || 'POLYGON' || l_suffix; END IF;
  RETURN trim(l_answer);
END;
