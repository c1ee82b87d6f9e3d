CREATE OR REPLACE OPERATOR ST_IsSimple BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_IsSimple_f
