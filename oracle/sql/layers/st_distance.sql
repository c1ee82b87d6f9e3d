CREATE OR REPLACE OPERATOR st_distance BINDING({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.st_distance_f
