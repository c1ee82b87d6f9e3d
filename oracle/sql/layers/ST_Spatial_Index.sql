CREATE OR REPLACE INDEXTYPE ST_Spatial_Index
  FOR ST_EnvIntersects({owner}.ST_GEOMETRY,NUMBER,NUMBER,NUMBER,NUMBER),
      ST_EnvIntersects({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY),
      ST_EnvIntersects({owner}.ST_GEOMETRY,NUMBER,NUMBER,NUMBER,NUMBER,VARCHAR2),
      ST_EnvIntersects({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY,VARCHAR2),
      ST_Overlaps({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY),
      ST_Intersects({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY),
      ST_Crosses({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY),
      ST_Equals({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY),
      ST_Orderingequals({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY),
      ST_Touches({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY),
      ST_Within({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY),
      ST_Relate({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY,varchar2),
      ST_Buffer_Intersects({owner}.ST_GEOMETRY,{owner}.ST_GEOMETRY,number)
  USING st_domain_methods WITH LOCAL RANGE PARTITION
