CREATE OR REPLACE OPERATOR ST_NumGeometries BINDING({owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_geometry_operators.ST_NumGeometries_f
