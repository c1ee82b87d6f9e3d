CREATE OR REPLACE TYPE stgeom_aggr_intersection AS OBJECT (current_geom {owner}.st_geometry,
  STATIC FUNCTION ODCIAggregateInitialize(sctx IN OUT stgeom_aggr_intersection) RETURN NUMBER,
  MEMBER FUNCTION ODCIAggregateIterate(self IN OUT stgeom_aggr_intersection, value IN {owner}.st_geometry) RETURN NUMBER,
  MEMBER FUNCTION ODCIAggregateTerminate(self IN stgeom_aggr_intersection, returnValue OUT {owner}.st_geometry, flags IN NUMBER) RETURN NUMBER,
  MEMBER FUNCTION ODCIAggregateMerge(self IN OUT stgeom_aggr_intersection, ctx2 IN stgeom_aggr_intersection) RETURN NUMBER)
