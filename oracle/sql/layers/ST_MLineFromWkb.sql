CREATE OR REPLACE OPERATOR ST_MLineFromWkb BINDING(BLOB,NUMBER)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_MLineFromWkb_f
