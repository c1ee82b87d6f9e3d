CREATE OR REPLACE OPERATOR ST_CoordDim BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_CoordDim_f
