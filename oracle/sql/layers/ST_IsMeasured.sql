CREATE OR REPLACE OPERATOR ST_IsMeasured BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_IsMeasured_f
