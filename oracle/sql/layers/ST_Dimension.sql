CREATE OR REPLACE OPERATOR ST_Dimension BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_Dimension_f
