CREATE OR REPLACE OPERATOR ST_Orderingequals BINDING({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_relation_operators.ST_Orderingequals_f
