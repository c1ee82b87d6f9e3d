CREATE OR REPLACE OPERATOR ST_Buffer BINDING({owner}.ST_GEOMETRY,NUMBER)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_Buffer_f
