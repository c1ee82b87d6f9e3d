CREATE OR REPLACE OPERATOR ST_Area BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_Area_f,
  ({owner}.ST_GEOMETRY,VARCHAR2)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.st_areaunits_f
