CREATE OR REPLACE FUNCTION st_aggr_union (input {owner}.st_geometry)
  return {owner}.st_geometry
  AGGREGATE USING stgeom_aggr_union;
