CREATE OR REPLACE OPERATOR ST_EndPoint BINDING({owner}.ST_GEOMETRY)
  RETURN {owner}.ST_POINT
  USING {owner}.st_geometry_operators.ST_EndPoint_f
