CREATE OR REPLACE OPERATOR ST_ExteriorRing BINDING({owner}.ST_GEOMETRY)
  RETURN {owner}.ST_LINESTRING
  USING {owner}.st_geometry_operators.ST_ExteriorRing_f
