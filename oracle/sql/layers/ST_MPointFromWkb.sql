CREATE OR REPLACE OPERATOR ST_MPointFromWkb BINDING(BLOB,NUMBER)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_MPointFromWkb_f
