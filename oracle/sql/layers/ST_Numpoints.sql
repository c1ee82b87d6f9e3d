CREATE OR REPLACE OPERATOR ST_Numpoints BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_Numpoints_f
