CREATE OR REPLACE OPERATOR ST_Union BINDING({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_Union_f
