CREATE OR REPLACE OPERATOR ST_ConvexHull BINDING({owner}.ST_GEOMETRY)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_ConvexHull_f
