CREATE OR REPLACE TYPE stgeom_aggr_convexhull AS OBJECT (cur_geom {owner}.st_geometry,
  STATIC FUNCTION ODCIAggregateInitialize(sctx IN OUT stgeom_aggr_convexhull) RETURN NUMBER,
  MEMBER FUNCTION ODCIAggregateIterate(self IN OUT stgeom_aggr_convexhull, value IN {owner}.st_geometry) RETURN NUMBER,
  MEMBER FUNCTION ODCIAggregateTerminate(self IN stgeom_aggr_convexhull, returnValue OUT {owner}.st_geometry, flags IN NUMBER) RETURN NUMBER,
  MEMBER FUNCTION ODCIAggregateMerge(self IN OUT stgeom_aggr_convexhull, ctx2 IN stgeom_aggr_convexhull) RETURN NUMBER)
