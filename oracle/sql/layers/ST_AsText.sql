CREATE OR REPLACE OPERATOR ST_AsText BINDING({owner}.ST_GEOMETRY)
  RETURN CLOB
  USING {owner}.st_geometry_operators.ST_AsText_f
