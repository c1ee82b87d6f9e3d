CREATE OR REPLACE OPERATOR ST_GeometryType BINDING({owner}.ST_GEOMETRY)
  RETURN VARCHAR2
  USING {owner}.st_geometry_operators.ST_GeometryType_f
