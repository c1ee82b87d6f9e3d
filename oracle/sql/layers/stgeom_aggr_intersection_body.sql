CREATE OR REPLACE TYPE BODY stgeom_aggr_intersection IS
  STATIC FUNCTION ODCIAggregateInitialize(sctx IN OUT stgeom_aggr_intersection) RETURN NUMBER
  IS BEGIN
    sctx := stgeom_aggr_intersection(NULL);
    RETURN ODCIConst.Success;
  END;
  MEMBER FUNCTION ODCIAggregateIterate(self IN OUT stgeom_aggr_intersection, value IN {owner}.st_geometry) RETURN NUMBER
  IS BEGIN
    IF self.current_geom IS NULL THEN self.current_geom := value;
    ELSE self.current_geom := {owner}.st_geometry_operators.st_intersection_f(self.current_geom, value); END IF;
    RETURN ODCIConst.Success;
  END;
  MEMBER FUNCTION ODCIAggregateTerminate(self IN stgeom_aggr_intersection, returnValue OUT {owner}.st_geometry, flags IN NUMBER) RETURN NUMBER
  IS BEGIN
    returnValue := self.current_geom;
    RETURN ODCIConst.Success;
  END;
  MEMBER FUNCTION ODCIAggregateMerge(self IN OUT stgeom_aggr_intersection, ctx2 IN stgeom_aggr_intersection) RETURN NUMBER
  IS BEGIN
    IF ctx2.current_geom IS NULL THEN NULL;
    ELSIF self.current_geom IS NULL THEN self.current_geom := ctx2.current_geom;
    ELSE self.current_geom := {owner}.st_geometry_operators.st_intersection_f(self.current_geom, ctx2.current_geom); END IF;
    RETURN ODCIConst.Success;
  END;
END;
