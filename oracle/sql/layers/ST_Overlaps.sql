CREATE OR REPLACE OPERATOR ST_Overlaps BINDING({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_relation_operators.ST_Overlaps_f
