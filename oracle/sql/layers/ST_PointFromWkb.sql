CREATE OR REPLACE OPERATOR ST_PointFromWkb BINDING(BLOB,NUMBER)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_PointFromWkb_f
