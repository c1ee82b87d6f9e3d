CREATE OR REPLACE FUNCTION st_aggr_convexhull (input {owner}.st_geometry)
  return {owner}.st_geometry
  AGGREGATE USING stgeom_aggr_convexhull;
