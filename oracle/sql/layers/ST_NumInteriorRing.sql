CREATE OR REPLACE OPERATOR ST_NumInteriorRing BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_NumInteriorRing_f
