CREATE OR REPLACE OPERATOR ST_Entity BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_Entity_f
