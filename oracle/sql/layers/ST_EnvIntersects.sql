CREATE OR REPLACE OPERATOR ST_EnvIntersects BINDING({owner}.ST_GEOMETRY,NUMBER,NUMBER,NUMBER,NUMBER)
  RETURN NUMBER
  USING {owner}.st_domain_operators.ST_EnvIntersects_Env_f,
  ({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY)
  RETURN NUMBER
  USING {owner}.st_domain_operators.ST_EnvIntersects_Shape_f,
  ({owner}.ST_GEOMETRY,NUMBER,NUMBER,NUMBER,NUMBER,VARCHAR2)
  RETURN NUMBER
  USING {owner}.st_domain_operators.ST_EnvIntersects_Env_Ord_f,
  ({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY,VARCHAR2)
  RETURN NUMBER
  USING {owner}.st_domain_operators.ST_EnvIntersects_Shape_Ord_f
