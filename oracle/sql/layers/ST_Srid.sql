CREATE OR REPLACE OPERATOR ST_Srid BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_Srid_f
