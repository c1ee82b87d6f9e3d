CREATE OR REPLACE FUNCTION st_aggr_intersection (input {owner}.st_geometry)
  return {owner}.st_geometry
  AGGREGATE USING stgeom_aggr_intersection;
