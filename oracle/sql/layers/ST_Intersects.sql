CREATE OR REPLACE OPERATOR ST_Intersects BINDING({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_relation_operators.ST_Intersects_f
