CREATE OR REPLACE OPERATOR ST_Centroid BINDING({owner}.ST_GEOMETRY)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_Centroid_f
