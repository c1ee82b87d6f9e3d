CREATE OR REPLACE OPERATOR ST_IsRing BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_IsRing_f
