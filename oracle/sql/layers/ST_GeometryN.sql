CREATE OR REPLACE OPERATOR ST_GeometryN BINDING({owner}.ST_GEOMETRY,NUMBER)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_GeometryN_f
