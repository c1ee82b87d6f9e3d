CREATE OR REPLACE OPERATOR ST_MPolyFromWkb BINDING(BLOB,NUMBER)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_MPolyFromWkb_f
