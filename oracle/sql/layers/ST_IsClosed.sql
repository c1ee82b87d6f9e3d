CREATE OR REPLACE OPERATOR ST_IsClosed BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_IsClosed_f
