CREATE OR REPLACE OPERATOR ST_Boundary BINDING({owner}.ST_GEOMETRY)
  RETURN {owner}.ST_GEOMETRY
  USING {owner}.st_geometry_operators.ST_Boundary_f
