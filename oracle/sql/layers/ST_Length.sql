CREATE OR REPLACE OPERATOR ST_Length BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_Length_f
