CREATE OR REPLACE OPERATOR ST_Envelope BINDING({owner}.ST_GEOMETRY)
  RETURN {owner}.ST_POLYGON
  USING {owner}.st_geometry_operators.ST_Envelope_f
