CREATE OR REPLACE OPERATOR st_buffer_intersects BINDING({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY,NUMBER)
  RETURN NUMBER
  USING {owner}.st_relation_operators.st_buffer_intersects_f
