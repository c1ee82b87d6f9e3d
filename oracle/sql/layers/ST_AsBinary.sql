CREATE OR REPLACE OPERATOR ST_AsBinary BINDING({owner}.ST_GEOMETRY)
  RETURN BLOB
  USING {owner}.st_geometry_operators.ST_AsBinary_f
