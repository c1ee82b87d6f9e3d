CREATE OR REPLACE OPERATOR ST_IsEmpty BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_IsEmpty_f
