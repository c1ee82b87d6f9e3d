CREATE OR REPLACE OPERATOR ST_StartPoint BINDING({owner}.ST_GEOMETRY)
  RETURN {owner}.ST_POINT
  USING {owner}.st_geometry_operators.ST_StartPoint_f
