CREATE OR REPLACE OPERATOR ST_PointN BINDING({owner}.ST_GEOMETRY,NUMBER)
  RETURN {owner}.ST_POINT
  USING {owner}.st_geometry_operators.ST_PointN_f
