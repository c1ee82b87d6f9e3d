DECLARE
  l_schema text;
  l_table  text;
  l_base   text;
BEGIN
{{SPATIAL_LOOKUP}}
  RETURN (SELECT string_agg(c.column_name, ' ' ORDER BY c.ordinal_position) FROM information_schema.columns c
           WHERE c.table_schema = l_schema AND c.table_name = l_table
             AND c.data_type = 'USER-DEFINED' AND c.udt_name IN ('st_geometry', 'geometry'));
END;
