CREATE OR REPLACE OPERATOR ST_GeomFromWkb BINDING(BLOB,NUMBER)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_GeomFromWkb_f
