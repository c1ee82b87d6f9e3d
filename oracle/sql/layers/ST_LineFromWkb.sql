CREATE OR REPLACE OPERATOR ST_LineFromWkb BINDING(BLOB,NUMBER)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_LineFromWkb_f
