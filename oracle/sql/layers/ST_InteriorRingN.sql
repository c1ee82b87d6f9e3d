CREATE OR REPLACE OPERATOR ST_InteriorRingN BINDING({owner}.ST_GEOMETRY,NUMBER)
  RETURN {owner}.ST_LINESTRING
  USING {owner}.st_geometry_operators.ST_InteriorRingN_f
