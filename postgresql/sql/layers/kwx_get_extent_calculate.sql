DECLARE
  r record;
BEGIN
  r := vyr.get_extent(i_schema, i_table_name, i_column_name, 'calculate');
  i_result := r.i_result;
  i_minx := r.i_minx;
  i_maxx := r.i_maxx;
  i_miny := r.i_miny;
  i_maxy := r.i_maxy;
END;
