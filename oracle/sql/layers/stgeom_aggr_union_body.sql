CREATE OR REPLACE TYPE BODY stgeom_aggr_union IS
  STATIC FUNCTION ODCIAggregateInitialize(sctx IN OUT stgeom_aggr_union) RETURN NUMBER
  IS BEGIN
    sctx := stgeom_aggr_union(NULL);
    RETURN ODCIConst.Success;
  END;
  MEMBER FUNCTION ODCIAggregateIterate(self IN OUT stgeom_aggr_union, value IN {owner}.st_geometry) RETURN NUMBER
  IS BEGIN
    IF self.cur_geom IS NULL THEN self.cur_geom := value;
    ELSE self.cur_geom := {owner}.st_geometry_operators.st_union_f(self.cur_geom, value); END IF;
    RETURN ODCIConst.Success;
  END;
  MEMBER FUNCTION ODCIAggregateTerminate(self IN stgeom_aggr_union, returnValue OUT {owner}.st_geometry, flags IN NUMBER) RETURN NUMBER
  IS BEGIN
    returnValue := self.cur_geom;
    RETURN ODCIConst.Success;
  END;
  MEMBER FUNCTION ODCIAggregateMerge(self IN OUT stgeom_aggr_union, ctx2 IN stgeom_aggr_union) RETURN NUMBER
  IS BEGIN
    IF ctx2.cur_geom IS NULL THEN NULL;
    ELSIF self.cur_geom IS NULL THEN self.cur_geom := ctx2.cur_geom;
    ELSE self.cur_geom := {owner}.st_geometry_operators.st_union_f(self.cur_geom, ctx2.cur_geom); END IF;
    RETURN ODCIConst.Success;
  END;
END;
