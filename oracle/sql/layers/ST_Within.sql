CREATE OR REPLACE OPERATOR ST_Within BINDING({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_relation_operators.ST_Within_f
