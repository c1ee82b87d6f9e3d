DECLARE
  l_schema text;
  l_table  text;
  l_base   text;
  l_type   text;
BEGIN
{{SPATIAL_LOOKUP}}
{{COLUMN_WORD}}
  RETURN l_type;
END;
