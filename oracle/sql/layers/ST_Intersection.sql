CREATE OR REPLACE OPERATOR ST_Intersection BINDING({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_Intersection_f
