CREATE OR REPLACE OPERATOR ST_Equals BINDING({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_relation_operators.ST_Equals_f
