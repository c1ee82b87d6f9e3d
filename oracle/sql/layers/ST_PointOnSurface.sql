CREATE OR REPLACE OPERATOR ST_PointOnSurface BINDING({owner}.ST_GEOMETRY)
  RETURN {owner}.ST_POINT
  USING {owner}.st_geometry_operators.ST_PointOnSurface_f
