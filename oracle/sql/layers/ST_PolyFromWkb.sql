CREATE OR REPLACE OPERATOR ST_PolyFromWkb BINDING(BLOB,NUMBER)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_PolyFromWkb_f
