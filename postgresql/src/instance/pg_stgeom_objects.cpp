// The SQL objects of the ST_Geometry type, in the order the installation makes them.
// Current PostgreSQL takes the type's I/O functions only over a shell type (no "opaque")
// and the volatility and strictness as keywords, so the I/O functions return the shell
// types made first and native functions say IMMUTABLE STRICT.
#include "instance/pg_stgeom_objects.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "catalog/pg_systab_util.h"
#include "connection/pg_text.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

// The name carries no path and no file extension, so PostgreSQL looks for the library along its
// own dynamic library path and adds the platform's suffix.
constexpr const char* kLibrary = "st_geometry";
// STRICT makes the server answer null for a null argument without calling the native function, so
// functions with this clause never see a null. IMMUTABLE lets the planner fold calls on constants
// and allows use in index expressions.
constexpr const char* kClauseA = "LANGUAGE 'c' IMMUTABLE STRICT";
// There is no STRICT here, so the native function is called for null arguments too and has to deal
// with them itself. The three shape generators of ST_Geometry use it.
constexpr const char* kClauseB = "LANGUAGE 'c' STABLE";
// With neither volatility nor strictness named, PostgreSQL takes its defaults: volatile, and
// called on null input. The estimators and the GiST support functions, which the server calls with
// internal arguments, are made this way.
constexpr const char* kClauseC = "LANGUAGE 'c'";

// One row is one CREATE FUNCTION statement. With an admin schema s, the row for ST_X becomes
// CREATE OR REPLACE FUNCTION s.ST_X(st_point) RETURNS float8 AS 'st_geometry', 'ST_X' followed by
// the clause.
struct NativeFunction {
  // Written into the SQL unquoted, so PostgreSQL folds it to lower case: ST_GEOMETRY_IN here and
  // ST_Geometry_In in a drop list are the same function.
  const char* name;
  // This text goes unchanged into CREATE, GRANT and DROP, and the minor upgrade also compares it
  // character by character. A function without arguments has a blank or empty text.
  const char* arguments;
  // CREATE OR REPLACE cannot change the return type of an existing function; after a change here
  // the old function has to be dropped first.
  const char* returns;
  // Sent as a quoted string, so its case counts, unlike that of the name. Several signatures may
  // share one symbol: ST_Point(float8, float8) and ST_Point(float8, float8, int) both bind
  // ST_Point_Coord1.
  const char* symbol;
  const char* clause;
};

// The argument texts of the three generators are shared by the function set and the upgrade list,
// which keeps the two equal. All three functions are named ST_Geometry and PostgreSQL tells them
// apart by types alone: five doubles and two integers for the circle, seven and two for the
// ellipse, eight and two for the wedge.
const char* const kGenCircle =
    "center_pt_x double precision,center_pt_y double precision,center_pt_z double precision,center_pt_m double "
    "precision,radius double precision,numpoints integer,srid integer";
const char* const kGenEllipse =
    "center_pt_x double precision,center_pt_y double precision,center_pt_z double precision,center_pt_m double "
    "precision,semiMajorAxis double precision,semiMinorAxis double precision,angle double precision,numpoints "
    "integer,srid integer";
const char* const kGenWedge =
    "center_pt_x double precision,center_pt_y double precision,center_pt_z double precision,center_pt_m double "
    "precision,startAngle double precision,endAngle double precision,outerRadius double precision,innerRadius "
    "double precision,numpoints integer,srid integer";

// The function set: 126 functions in creation order.
const NativeFunction kFunctions[] = {
    {"ST_register_spatial_column", "text, text, text, text, int", "int", "ST_register_spatial_column", kClauseA},
    {"ST_register_spatial_column", "text, text, text, text, int, int", "int", "ST_register_spatial_column", kClauseA},
    {"ST_unregister_spatial_column", "text, text, text, text", "int", "ST_unregister_spatial_column", kClauseA},
    {"ST_isregistered_spatial_column", "text, text, text, text, int", "int", "ST_isregistered_spatial_column",
     kClauseA},
    {"ST_Geometry", kGenCircle, "st_geometry", "ST_Geometry_Circle", kClauseB},
    {"ST_Geometry", kGenEllipse, "st_geometry", "ST_Geometry_Ellipse", kClauseB},
    {"ST_Geometry", kGenWedge, "st_geometry", "ST_Geometry_Wedge", kClauseB},
    {"ST_Geometry", "text, int", "st_geometry", "ST_Geometry_WKT", kClauseA},
    {"ST_Point", "text, int", "ST_Point", "ST_Point_WKT", kClauseA},
    {"ST_LineString", "text, int", "ST_LineString", "ST_LineString_WKT", kClauseA},
    {"ST_Polygon", "text, int", "st_polygon", "ST_Polygon_WKT", kClauseA},
    {"ST_GeomCollection", "text, int", "st_geomcollection", "ST_GeomCollection_In", kClauseA},
    {"ST_MultiPoint", "text, int", "st_multipoint", "ST_MultiPoint_WKT", kClauseA},
    {"ST_MultiLineString", "text, int", "ST_multiLineString", "ST_MultiLineString_WKT", kClauseA},
    {"ST_MultiPolygon", "text, int", "ST_multiPolygon", "ST_MultiPolygon_WKT", kClauseA},
    {"ST_Point", "float8, float8", "st_point", "ST_Point_Coord1", kClauseA},
    {"ST_Point", "float8, float8, int", "st_point", "ST_Point_Coord1", kClauseA},
    {"ST_Point", "float8, float8, float8, float8", "st_point", "ST_Point_Coord2", kClauseA},
    {"ST_Point", "float8, float8, float8, float8, int", "st_point", "ST_Point_Coord2", kClauseA},
#define VYR_STGEOM_PAIR(name, returns, symbol)                 \
  {name, "bytea, int", returns, symbol, kClauseA}, {name, "bytea", returns, symbol, kClauseA}
    VYR_STGEOM_PAIR("ST_GeomFromWKB", "st_geometry", "ST_Geometry_WKB"),
    VYR_STGEOM_PAIR("ST_PointFromWKB", "st_point", "ST_Point_WKB"),
    VYR_STGEOM_PAIR("ST_LineFromWKB", "ST_LineString", "ST_LineString_WKB"),
    VYR_STGEOM_PAIR("ST_PolyFromWKB", "ST_Polygon", "ST_Polygon_WKB"),
    VYR_STGEOM_PAIR("ST_GeomCollFromWKB", "st_geomcollection", "ST_GeomCollection_WKB"),
    VYR_STGEOM_PAIR("ST_MPointFromWKB", "ST_MultiPoint", "ST_MultiPoint_WKB"),
    VYR_STGEOM_PAIR("ST_MLineFromWKB", "ST_MultiLineString", "ST_MultiLineString_WKB"),
    VYR_STGEOM_PAIR("ST_MPolyFromWKB", "ST_MultiPolygon", "ST_MultiPolygon_WKB"),
    VYR_STGEOM_PAIR("ST_GeomFromShape", "st_geometry", "ST_Geometry_Shape"),
    VYR_STGEOM_PAIR("ST_PointFromShape", "st_point", "ST_Point_Shape"),
    VYR_STGEOM_PAIR("ST_LineFromShape", "ST_LineString", "ST_LineString_Shape"),
    VYR_STGEOM_PAIR("ST_PolyFromShape", "ST_Polygon", "ST_Polygon_Shape"),
    VYR_STGEOM_PAIR("ST_GeomCollFromShape", "st_geomcollection", "ST_GeomCollection_Shape"),
    VYR_STGEOM_PAIR("ST_MPointFromShape", "ST_MultiPoint", "ST_MultiPoint_Shape"),
    VYR_STGEOM_PAIR("ST_MLineFromShape", "ST_MultiLineString", "ST_MultiLineString_Shape"),
    VYR_STGEOM_PAIR("ST_MPolyFromShape", "ST_MultiPolygon", "ST_MultiPolygon_Shape"),
    VYR_STGEOM_PAIR("ST_Geometry", "st_geometry", "ST_Geometry_Shape"),
    VYR_STGEOM_PAIR("ST_Point", "st_point", "ST_Point_Shape"),
    VYR_STGEOM_PAIR("ST_Linestring", "ST_LineString", "ST_LineString_Shape"),
    VYR_STGEOM_PAIR("ST_Polygon", "ST_Polygon", "ST_Polygon_Shape"),
    VYR_STGEOM_PAIR("ST_GEOMCOLLECTION", "st_geomcollection", "ST_GeomCollection_Shape"),
    VYR_STGEOM_PAIR("ST_MULTIPOINT", "ST_MultiPoint", "ST_MultiPoint_Shape"),
    VYR_STGEOM_PAIR("ST_MultiLineString", "ST_MultiLineString", "ST_MultiLineString_Shape"),
    VYR_STGEOM_PAIR("ST_MultiPolygon", "ST_MultiPolygon", "ST_MultiPolygon_Shape"),
#undef VYR_STGEOM_PAIR
#define VYR_STGEOM_BOTH(name, returns) \
  {name, "st_geometry", returns, name, kClauseA}, {name, "st_GeomCollection", returns, name, kClauseA}
    VYR_STGEOM_BOTH("ST_AsText", "cstring"),
    VYR_STGEOM_BOTH("ST_AsBinary", "bytea"),
    VYR_STGEOM_BOTH("ST_AsShape", "bytea"),
    VYR_STGEOM_BOTH("ST_AsVYRComp", "bytea"),
#undef VYR_STGEOM_BOTH
    {"ST_X", "st_point", "float8", "ST_X", kClauseA},
    {"ST_Y", "st_point", "float8", "ST_Y", kClauseA},
    {"ST_Z", "st_point", "float8", "ST_Z", kClauseA},
    {"ST_M", "st_point", "float8", "ST_M", kClauseA},
#define VYR_STGEOM_ONE(name, returns) {name, "st_geometry", returns, name, kClauseA}
    VYR_STGEOM_ONE("ST_MinX", "float8"),
    VYR_STGEOM_ONE("ST_MinY", "float8"),
    VYR_STGEOM_ONE("ST_MinZ", "float8"),
    VYR_STGEOM_ONE("ST_MinM", "float8"),
    VYR_STGEOM_ONE("ST_MaxX", "float8"),
    VYR_STGEOM_ONE("ST_MaxY", "float8"),
    VYR_STGEOM_ONE("ST_MaxZ", "float8"),
    VYR_STGEOM_ONE("ST_MaxM", "float8"),
    VYR_STGEOM_ONE("ST_GeoSize", "int"),
    {"ST_Distance", "st_geometry, st_geometry", "float8", "ST_Distance", kClauseA},
    {"ST_Relate", "st_geometry, st_geometry, cstring", "bool", "ST_Relate", kClauseA},
    {"ST_EqualSRS", "int, int", "bool", "ST_EqualSRS", kClauseA},
    VYR_STGEOM_ONE("ST_CoordDim", "int"),
    VYR_STGEOM_ONE("ST_Dimension", "int"),
    VYR_STGEOM_ONE("ST_GeometryType", "cstring"),
    VYR_STGEOM_ONE("ST_SRID", "int"),
    VYR_STGEOM_ONE("ST_IsEmpty", "bool"),
    VYR_STGEOM_ONE("ST_IsMeasured", "bool"),
    VYR_STGEOM_ONE("ST_Is3D", "bool"),
    VYR_STGEOM_ONE("ST_IsSimple", "bool"),
    VYR_STGEOM_ONE("ST_Boundary", "st_geometry"),
    VYR_STGEOM_ONE("ST_Envelope", "st_geometry"),
    VYR_STGEOM_ONE("ST_StartPoint", "st_geometry"),
    VYR_STGEOM_ONE("ST_EndPoint", "st_geometry"),
    VYR_STGEOM_ONE("ST_IsClosed", "bool"),
    VYR_STGEOM_ONE("ST_IsRing", "bool"),
    VYR_STGEOM_ONE("ST_Length", "float8"),
    VYR_STGEOM_ONE("ST_Area", "float8"),
    VYR_STGEOM_ONE("ST_NumPoints", "int"),
    {"ST_PointN", "st_geometry, int", "st_geometry", "ST_PointN", kClauseA},
    VYR_STGEOM_ONE("ST_Centroid", "st_geometry"),
    VYR_STGEOM_ONE("ST_PointOnSurface", "st_geometry"),
    VYR_STGEOM_ONE("ST_ExteriorRing", "st_linestring"),
    VYR_STGEOM_ONE("ST_NumInteriorRing", "int"),
    {"ST_InteriorRingN", "st_geometry, int", "st_linestring", "ST_InteriorRingN", kClauseA},
    {"ST_NumGeometries", "st_geomcollection", "int", "ST_NumGeometries", kClauseA},
    {"ST_GeometryN", "st_geomcollection, int", "st_geometry", "ST_GeometryN", kClauseA},
    {"ST_Buffer", "st_geometry, DOUBLE PRECISION", "st_geometry", "ST_Buffer", kClauseA},
    VYR_STGEOM_ONE("ST_ConvexHull", "st_geometry"),
#undef VYR_STGEOM_ONE
#define VYR_STGEOM_TWO(name) {name, "st_geometry, st_geometry", "st_geometry", name, kClauseA}
    VYR_STGEOM_TWO("ST_Intersection"),
    VYR_STGEOM_TWO("ST_Difference"),
    VYR_STGEOM_TWO("ST_Union"),
    VYR_STGEOM_TWO("ST_SymmetricDiff"),
#undef VYR_STGEOM_TWO
    {"ST_Geometry_Version", " ", "text", "ST_Geometry_Version", kClauseA},
    {"ST_Geometry_Release", " ", "text", "ST_Geometry_Release", kClauseA},
    {"ST_Transform", "st_geometry, integer", "st_geometry", "ST_Transform", kClauseA},
    {"ST_get_coord_dimension", "text, text, text, int", "cstring", "ST_get_coord_dimension", kClauseA},
};
// Catches a row lost or added by accident. Whoever changes the number must also check the capacity
// of the function list: a full installation records 182 functions, namely 1 for the release, 14
// with the types, these 126 and 41 with the operators.
static_assert(sizeof kFunctions / sizeof kFunctions[0] == 126, "the function set has 126 functions");

// The minor upgrade re-creates these of the set (by name and argument text), in order.
const char* const kUpgradeFunctions[][2] = {
    {"ST_register_spatial_column", "text, text, text, text, int"},
    {"ST_register_spatial_column", "text, text, text, text, int, int"},
    {"ST_unregister_spatial_column", "text, text, text, text"},
    {"ST_isregistered_spatial_column", "text, text, text, text, int"},
    {"ST_Relate", "st_geometry, st_geometry, cstring"},
    {"ST_EqualSRS", "int, int"},
    {"ST_IsEmpty", "st_geometry"},
    {"ST_IsMeasured", "st_geometry"},
    {"ST_Is3D", "st_geometry"},
    {"ST_IsSimple", "st_geometry"},
    {"ST_IsClosed", "st_geometry"},
    {"ST_IsRing", "st_geometry"},
    {"ST_Transform", "st_geometry, integer"},
    {"ST_Geometry", kGenCircle},
    {"ST_Geometry", kGenEllipse},
    {"ST_Geometry", kGenWedge},
};

// Each name doubles as the link symbol. The list drives both the creation and the removal, so a
// name taken out of it is no longer dropped from existing installations.
const char* const kOperatorFunctions[] = {"st_geo_overlap",   "st_geo_overleft",  "st_geo_left",
                                          "st_geo_right",     "st_geo_overright", "st_geo_overbelow",
                                          "st_geo_below",     "st_geo_above",     "st_geo_overabove",
                                          "st_geo_contained", "st_geo_contain",   "st_geo_equal"};
// Exact predicates: the function and its link symbol.
const char* const kPredicates[][2] = {{"STF_Contains", "ST_Contains"},   {"STF_Within", "ST_Within"},
                                      {"STF_Intersects", "ST_Intersects"}, {"STF_Overlaps", "ST_Overlaps"},
                                      {"STF_Touches", "ST_Touches"},     {"STF_Crosses", "ST_Crosses"},
                                      {"STF_Orderingequals", "ST_Orderingequals"}, {"STF_Equals", "ST_Equals"}};
// The first two have the argument lists PostgreSQL demands of restriction and join estimators, and
// their SQL names differ from their symbols (st_geom against st_geo). They must exist before the
// operators that name them.
const NativeFunction kEstimators[] = {
    {"st_geom_gist_sel", "internal, oid, internal, int4", "float8", "st_geo_gist_sel", kClauseC},
    {"st_geom_gist_joinsel", "internal, oid, internal, smallint", "float8", "st_geo_gist_joinsel", kClauseC},
    {"st_envelope_union", "st_envelope, st_envelope", "st_envelope", "st_geo_envelope_union", kClauseC},
    {"st_envelope_intersects", "st_envelope, st_envelope", "st_envelope", "st_geo_envelope_intersects", kClauseC},
    {"st_envelope_equal", "st_envelope, st_envelope", "bool", "st_geo_envelope_equal", kClauseC},
};

// One row is one CREATE OPERATOR statement with st_geometry on both sides. The function and
// estimator names carry no schema, so they are found through the search path, which the
// installation has set to the admin schema.
struct Operator {
  const char* op;
  const char* procedure;
  // May name an operator that is made later: PostgreSQL then enters a shell operator and completes
  // it when its own CREATE OPERATOR comes. So << can name >> six rows before >> is made.
  const char* commutator;
  // Names either an estimator made from kEstimators or one built into PostgreSQL, such as
  // positionsel, contsel or eqsel.
  const char* restrict_fn;
  const char* join_fn;
};
constexpr const char* kGistSel = "st_geom_gist_sel";
constexpr const char* kGistJoin = "st_geom_gist_joinsel";
// The same 20 operators appear in the operator class below. A new one needs a row here and a
// strategy number there, since the class can only list operators that already exist.
const Operator kOperators[] = {
    {"<<", "st_geo_left", ">>", "positionsel", "positionjoinsel"},
    {"&<", "st_geo_overleft", "&>", "positionsel", "positionjoinsel"},
    {"<<|", "st_geo_below", "|>>", "positionsel", "positionjoinsel"},
    {"&<|", "st_geo_overbelow", "|&>", "positionsel", "positionjoinsel"},
    {"&&", "st_geo_overlap", "&&", kGistSel, kGistJoin},
    {"&>", "st_geo_overright", "&<", "positionsel", "positionjoinsel"},
    {">>", "st_geo_right", "<<", "positionsel", "positionjoinsel"},
    {"|&>", "st_geo_overabove", "&<|", "positionsel", "positionjoinsel"},
    {"|>>", "st_geo_above", "<<|", "positionsel", "positionjoinsel"},
    {"~=", "st_geo_equal", "~=", "eqsel", "eqjoinsel"},
    {"@", "st_geo_contained", "~", "contsel", "contjoinsel"},
    {"~", "st_geo_contain", "@", "contsel", "contjoinsel"},
    {"^~", "STF_Contains", "^~", kGistSel, kGistJoin},
    {"^@", "STF_Within", "^@", kGistSel, kGistJoin},
    {"^!", "STF_Intersects", "^!", kGistSel, kGistJoin},
    {"^&", "STF_Overlaps", "^&", kGistSel, kGistJoin},
    {"^|", "STF_Touches", "^|", kGistSel, kGistJoin},
    {"^#", "STF_Crosses", "^#", kGistSel, kGistJoin},
    {"^^", "STF_Orderingequals", "^^", "eqsel", "eqjoinsel"},
    {"^=", "STF_Equals", "^=", "eqsel", "eqjoinsel"},
};
// The operator class refers to these by name and argument types, so a signature changed here must
// change in its text as well, and in the drop list of db_stgeom_drop_operators.
const NativeFunction kGistSupport[] = {
    {"st_geo_gist_consistent", "internal, st_geometry, int4", "bool", "st_geo_gist_consistent", kClauseC},
    {"st_geo_gist_compress", "internal", "internal", "st_geo_gist_compress", kClauseC},
    {"st_geo_gist_penalty", "internal, internal, internal", "internal", "st_geo_gist_penalty", kClauseC},
    {"st_geo_gist_picksplit", "internal, internal", "internal", "st_geo_gist_picksplit", kClauseC},
    {"st_geo_gist_union", "bytea, internal", "internal", "st_geo_gist_union", kClauseC},
    {"st_geo_gist_decompress", "internal", "internal", "st_geo_gist_decompress", kClauseC},
    {"st_geo_gist_equal", "st_envelope,st_envelope,internal", "bool", "st_geo_gist_equal", kClauseC},
};
// The public predicates are SQL functions over the operators, not native ones. When the planner
// inlines a call such as ST_Contains(a, b) it sees a ^~ b, which belongs to the GiST class, so an
// index on the column can serve it. ST_Disjoint negates ^! and has no operator of its own.
const char* const kWrappers[][2] = {{"ST_Contains", "Select ($1 ^~ $2);"},   {"ST_Within", "Select ($1 ^@ $2);"},
                                    {"ST_Intersects", "Select ($1 ^! $2);"}, {"ST_Overlaps", "Select ($1 ^& $2);"},
                                    {"ST_Touches", "Select ($1 ^| $2);"},    {"ST_Crosses", "Select ($1 ^# $2);"},
                                    {"ST_Orderingequals", "Select ($1 ^^ $2);"},
                                    {"ST_Equals", "Select ($1 ^= $2);"},     {"ST_Disjoint", "Select NOT ($1 ^! $2);"}};

// The strategy numbers 1 to 20 are what PostgreSQL hands to st_geo_gist_consistent to say which
// operator is being searched, so they are a contract with the native library and must not be
// renumbered. DEFAULT lets CREATE INDEX ... USING gist on an st_geometry column do without naming
// the class.
const char* const kOperatorClass =
    "CREATE OPERATOR CLASS  st_geometry_ops  DEFAULT \n FOR TYPE st_geometry USING gist AS \n OPERATOR   1    <<   , \n"
    " OPERATOR   2    &<   , \n OPERATOR   3    &&   , \n OPERATOR   4    &>   , \n OPERATOR   5    >>   , \n"
    " OPERATOR   6    ~=   , \n OPERATOR   7     ~   , \n OPERATOR   8     @   , \n OPERATOR   9   &<|   , \n"
    " OPERATOR  10   <<|   , \n OPERATOR  11   |>>   , \n OPERATOR  12   |&>   , \n OPERATOR  13   ^~    , \n"
    " OPERATOR  14   ^@    , \n OPERATOR  15   ^!    , \n OPERATOR  16   ^&    , \n OPERATOR  17   ^|    , \n"
    " OPERATOR  18   ^#    , \n OPERATOR  19   ^^    , \n OPERATOR  20   ^=    , \n"
    " FUNCTION   1   st_geo_gist_consistent (internal, st_geometry, int4), \n"
    " FUNCTION   2   st_geo_gist_union (bytea, internal), \n FUNCTION   3   st_geo_gist_compress (internal), \n"
    " FUNCTION   4   st_geo_gist_decompress (internal), \n"
    " FUNCTION   5   st_geo_gist_penalty (internal, internal, internal), \n"
    " FUNCTION   6   st_geo_gist_picksplit (internal, internal), \n"
    " FUNCTION   7   st_geo_gist_equal (st_envelope, st_envelope, internal) ";

// The class text gives no storage type, so this sets the type of the index key to st_envelope
// directly in the catalog. Both lookups go by current_schema(), so the admin schema must come
// first in the search path, and the names are in lower case because the catalog holds them folded.
const char* const kKeyType =
    "UPDATE pg_opclass \n   SET opckeytype=(SELECT oid FROM pg_type \n                    WHERE typname = 'st_envelope' \n"
    "                      AND typnamespace=(SELECT oid FROM pg_namespace \n"
    "                                         WHERE nspname=current_schema()))\n WHERE opcname = 'st_geometry_ops' \n"
    "   AND opcnamespace = (SELECT oid FROM pg_namespace \n                                 WHERE nspname=current_schema()) ";

// Shape domains: name and constraint function.
const char* const kDomains[][2] = {{"ST_Point", "point_constraint"},
                                   {"ST_LineString", "linestring_constraint"},
                                   {"ST_Polygon", "polygon_constraint"},
                                   {"ST_MultiPoint", "mpoint_constraint"},
                                   {"ST_MultiLineString", "mlinestring_constraint"},
                                   {"ST_MultiPolygon", "mpolygon_constraint"}};
const char* const kConstraints[] = {"point_constraint",  "linestring_constraint", "polygon_constraint",
                                    "geomcollection_constraint", "mpoint_constraint", "mlinestring_constraint",
                                    "mpolygon_constraint"};

std::string wide_to_utf8(const std::u16string& s) { return db_utf8(s); }

// Stops at the first failure and returns its code. The functions made before it are not removed
// here: they stand on the context's list, from which the caller can drop them. After a failed
// grant that list has already been emptied.
int create_all(StgeomContext& c, const NativeFunction* f, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (int rc = db_stgeom_create_c_function(c, f[i].name, f[i].arguments, f[i].returns, f[i].symbol, f[i].clause))
      return rc;
  return 0;
}

// The failing statement is logged in full, because the code alone would not tell which of the many
// statements was refused. The code is passed on unchanged.
int run_logged(StgeomContext& c, const std::string& sql, const char* label) {
  int rc = c.run(c.inst, sql, 1, 3);
  if (rc != 0) MUB_print_vyrerr(c.inst->common.log, 1, "Error(%d): %s: %s \n", rc, label, sql.c_str());
  return rc;
}

}  // namespace

// The usual runner. Its address matters too: db_stgeom_set_search_path and reset_search_path in
// pg_stgeom.cpp compare c.run with it and save and restore the session's own path only in that
// case. A wrapper around it would get a plain RESET SEARCH_PATH instead.
int db_stgeom_run_primary(DB_INSTANCE* inst, const std::string& sql, int print, int mode) {
  return db_sql_run(inst, sql, print, mode);
}

// Gives 1.8.1, the text the release function returns once installed. lacks_of reads it back as
// three numbers and compares them with kStgeomMajor, kStgeomMinor and kStgeomPatch, so the text
// and those constants must be changed together, or a finished installation would not count as
// current.
std::string db_stgeom_release_text() {
  char text[32];
  std::snprintf(text, sizeof text, "%s.%s.%s", "1", "8", "1");
  return text;
}

// The name is joined without quotes, so upper and lower case in it make no difference to
// PostgreSQL.
std::string db_stgeom_name(DB_INSTANCE* inst, const char* name) { return std::string(db_admin_schema(inst)) + "." + name; }

// On success the caller owns the list and gives it back with db_function_list_free. A capacity of
// zero or less reserves nothing but is stored as given, so every later add of a named function is
// refused.
int db_function_list_create(int32_t capacity, DB_FUNCTION_LIST** out) {
  if (!out) return QO_INVALID_POINTER;
  *out = new (std::nothrow) DB_FUNCTION_LIST;
  if (!*out) return QO_NO_CONVERTER;
  // Reserving may throw, and no exception may leave this function, whose callers only look at the
  // return code.
  try {
    (*out)->names.reserve(size_t(capacity > 0 ? capacity : 0));
    (*out)->arguments.reserve(size_t(capacity > 0 ? capacity : 0));
  } catch (...) {
    // The pointer is cleared after the delete, so that a caller who frees it regardless frees
    // null.
    delete *out;
    *out = nullptr;
    return QO_OUT_OF_MEMORY;
  }
  (*out)->capacity = capacity;
  return 0;
}

// The two vectors run in parallel: entry i of one belongs to entry i of the other.
int db_function_list_add(DB_FUNCTION_LIST* list, const VYRWCHAR* name, const VYRWCHAR* arguments) {
  if (!list) return QO_INVALID_POINTER;
  // A missing or empty name counts as nothing to record, not as an error.
  if (!name || !name[0]) return 0;
  // The capacity is a hard limit, not a hint. The refusal reaches the caller of the create
  // function as a failure, so a list that is too small makes the installation fail even though the
  // server accepted the function.
  if (list->count >= list->capacity) return QO_FAILURE;
  // The reserve covers the vectors only; the texts themselves may still need memory.
  try {
    list->names.emplace_back(name);
    // Null arguments are kept as an empty text, which later gives DROP FUNCTION name().
    list->arguments.emplace_back(arguments ? arguments : u"");
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
  list->count++;
  return 0;
}

// Null is allowed, as it is for delete.
void db_function_list_free(DB_FUNCTION_LIST* list) { delete list; }

// PostgreSQL identifies a function by its argument types, so the text must name the same types as
// at creation; parameter names, as in the generator texts, are accepted and ignored. IF EXISTS
// makes a missing function no error. Without cascade, the server refuses to drop a function that a
// type, an operator or a domain still uses.
int db_drop_function(StgeomContext& c, const std::string& name, const std::string& arguments, int cascade) {
  std::string sql = "DROP FUNCTION IF EXISTS " + name + "(" + arguments + ")";
  if (cascade) sql += " CASCADE ";
  return c.run(c.inst, sql, 0, 3);
}

// Takes the bare name and adds the admin schema, while db_drop_function expects a name that is
// already qualified.
int db_drop_installed_function(StgeomContext& c, const char* name, const char* arguments, int cascade) {
  return db_drop_function(c, db_stgeom_name(c.inst, name), arguments ? arguments : "", cascade);
}

// Works through the list in creation order, without cascade. I/O functions still bound to a
// finished type are therefore refused here; undo in pg_stgeom.cpp drops the types with CASCADE
// afterwards, when the run made them, and that takes these functions along. The order of the two
// calls matters only for the messages.
int db_function_list_drop_all(StgeomContext& c) {
  if (!c.list) return QO_INVALID_POINTER;
  for (int32_t i = 0; i < c.list->count; ++i) {
    const std::string name = wide_to_utf8(c.list->names[size_t(i)]);
    const std::string args = wide_to_utf8(c.list->arguments[size_t(i)]);
    // A refused drop is logged and the rest still get their turn; the result stays 0.
    if (int rc = db_drop_function(c, name, args, 0))
      MUB_print_vyrerr(c.inst->common.log, 1, "Error(%d): Drop function %s(%s) \n", rc, name.c_str(), args.c_str());
  }
  // What is dropped is no longer this installation's.
  c.list->names.clear();
  c.list->arguments.clear();
  // The capacity stays as it was, so the emptied list can be filled again.
  c.list->count = 0;
  return 0;
}

// A non-zero grant gives the privilege, zero revokes it. Granting EXECUTE on s.ST_X(st_point) to
// PUBLIC sends GRANT  EXECUTE ON FUNCTION s.ST_X(st_point) TO PUBLIC.
int db_function_grant(StgeomContext& c, const char* privilege, const std::string& name, const std::string& arguments,
                      const char* grantee, int grant, int with_grant_option) {
  std::string sql = grant ? std::string("GRANT  ") + privilege + " ON FUNCTION " + name + "(" + arguments + ") TO " +
                                grantee
                          : std::string("REVOKE ") + privilege + " ON FUNCTION " + name + "(" + arguments + ") FROM " +
                                grantee;
  // No grant option is ever given: PUBLIC keeps execute only.
  (void)with_grant_option;
  return c.run(c.inst, sql, 1, 1);
}

// PostgreSQL gives PUBLIC this right on new functions by default, but altered default privileges
// can withhold it, and CREATE OR REPLACE keeps the rights of a function that was already there.
// The explicit grant settles both cases.
int db_function_grant_execute_public(StgeomContext& c, const std::string& name, const std::string& arguments) {
  return db_function_grant(c, "EXECUTE", name, arguments, "PUBLIC", 1, 0);
}

// A function made and granted goes on the list; a failed grant takes back what the list
// holds.
int db_function_record_created(StgeomContext& c, const std::string& name, const char* arguments) {
  if (int rc = db_function_grant_execute_public(c, name, arguments)) {
    // This function is not on the list yet, so dropping the list does not reach it and it needs
    // the drop of its own that follows.
    db_function_list_drop_all(c);
    db_drop_function(c, name, arguments, 0);
    return rc;
  }
  // The code of the add becomes the result of the creation.
  return db_function_list_add(c.list, from_utf8(name).c_str(), from_utf8(arguments).c_str());
}

// The argument and return types are written without a schema and are found through the search
// path. PostgreSQL loads the library and looks up the symbol while it creates the function, so a
// missing library or symbol already shows here and not at the first call.
int db_stgeom_create_c_function(StgeomContext& c, const char* name, const char* arguments, const char* returns,
                                const char* symbol, const char* language) {
  const std::string qualified = db_stgeom_name(c.inst, name);
  const std::string sql = "CREATE OR REPLACE FUNCTION " + qualified + "(" + arguments + ") \n  RETURNS " + returns +
                          " AS '" + kLibrary + "', '" + symbol + "' \n  " + language + " ";
  // Nothing is recorded when the creation fails, since there is nothing to take away.
  if (int rc = run_logged(c, sql, "SQL_STMT")) return rc;
  return db_function_record_created(c, qualified, arguments);
}

// The body is placed between single quotes as it is, so it must not contain a quote itself.
// RETURNS NULL ON NULL INPUT is the long form of STRICT. PostgreSQL parses the body at creation by
// default, so the operators it uses must already exist.
int db_stgeom_create_sql_function(StgeomContext& c, const char* name, const char* arguments, const char* returns,
                                  const char* body) {
  const std::string qualified = db_stgeom_name(c.inst, name);
  const std::string sql = "CREATE OR REPLACE FUNCTION " + qualified + "(" + arguments + ") \n  RETURNS " + returns +
                          " AS '" + body + "' LANGUAGE SQL IMMUTABLE RETURNS NULL ON NULL INPUT; \n";
  if (int rc = run_logged(c, sql, "SQL_STMT")) return rc;
  return db_function_record_created(c, qualified, arguments);
}

// installed_release calls this function to learn what is installed. The upgrade makes it after the
// functions or operators it stands for, so a step that failed before it does not raise the
// release. The installation makes it first and relies on the list to remove it after a failure.
int db_stgeom_create_release_function(StgeomContext& c) {
  const std::string name = db_stgeom_name(c.inst, "st_geometry_release_installed");
  // The result is ignored: if an old function could not be dropped, the CREATE OR REPLACE below
  // replaces it or reports the failure.
  c.run(c.inst, "DROP FUNCTION IF EXISTS " + name + "( )", 0, 2);
  // The function runs with its owner's rights, so its search path is fixed to pg_catalog and does
  // not depend on the caller's. The body is quoted with $BODY$, which lets the release text stand
  // in ordinary quotes.
  const std::string sql = "CREATE OR REPLACE FUNCTION " + name +
                          "() \n  RETURNS text AS \n$BODY$\nDECLARE \n  l_release text; \nBEGIN \n  l_release := '" +
                          db_stgeom_release_text() +
                          "'; \n  RETURN l_release; \nEND; \n$BODY$\nLANGUAGE plpgsql SECURITY DEFINER SET search_path = "
                          "pg_catalog ";
  if (int rc = c.run(c.inst, sql, 0, 3)) return rc;
  return db_function_record_created(c, name, "");
}

// The order is forced by the dependencies: shell types, I/O functions over them, the full types,
// the constraint functions, and last the domains that call them. The shell types are made without
// IF NOT EXISTS, so types left from an earlier installation must be gone; the installation drops
// the base functions with cascade for this.
int db_stgeom_create_types(StgeomContext& c) {
  DB_INSTANCE* inst = c.inst;
  const std::string geometry = db_stgeom_name(inst, "st_geometry"), envelope = db_stgeom_name(inst, "st_envelope");
  // The shell types the I/O functions return.
  for (const std::string& t : {envelope, geometry})
    if (int rc = run_logged(c, "CREATE TYPE " + t, "SQL_stmt")) return rc;
  // The two types in these rows are still shells; PostgreSQL accepts them in C function signatures
  // and fills them in with the CREATE TYPE statements below.
  const NativeFunction io[] = {
      {"ST_GEOMETRY_IN", "cstring", "st_geometry", "ST_Geometry_In", kClauseA},
      {"ST_GEOMETRY_OUT", "st_geometry", "cstring", "ST_Geometry_Out", kClauseA},
      {"ST_Geometry_Recv", "internal", "st_geometry", "ST_Geometry_Recv", kClauseA},
      {"ST_Geometry_Send", "st_geometry", "bytea", "ST_Geometry_Send", kClauseA},
      {"st_geo_analyze", "internal", "bool", "st_geo_analyze", kClauseA},
      {"ST_ENVELOPE_IN", "cstring", "st_envelope", "ST_ENVELOPE_In", kClauseA},
      {"ST_ENVELOPE_OUT", "st_envelope", "cstring", "ST_ENVELOPE_Out", kClauseA},
  };
  if (int rc = create_all(c, io, sizeof io / sizeof io[0])) return rc;
  // The second CREATE TYPE completes the shell of the same name. Values have a fixed length of 32
  // bytes, which must agree with what the native functions read and write.
  if (int rc = run_logged(c,
                          "Create TYPE " + envelope + " (INPUT=" + db_stgeom_name(inst, "ST_ENVELOPE_IN") +
                              ", OUTPUT=" + db_stgeom_name(inst, "ST_ENVELOPE_OUT") + ", INTERNALLENGTH=32)",
                          "SQL_stmt"))
    return rc;
  // The length varies, which STORAGE=MAIN requires: PostgreSQL compresses large values and moves
  // them out of the row only as a last resort. ANALYZE names st_geo_analyze without a schema, so
  // it too depends on the search path.
  if (int rc = run_logged(c,
                          "Create TYPE " + geometry + " (INPUT=" + db_stgeom_name(inst, "ST_GEOMETRY_IN") +
                              ", OUTPUT=" + db_stgeom_name(inst, "ST_GEOMETRY_OUT") +
                              ", RECEIVE=" + db_stgeom_name(inst, "ST_Geometry_Recv") +
                              ", SEND=" + db_stgeom_name(inst, "ST_Geometry_Send") +
                              ", INTERNALLENGTH=VARIABLE, ANALYZE = st_geo_analyze, STORAGE=MAIN)",
                          "SQL_stmt"))
    return rc;
  // They take the plain st_geometry, because a domain's CHECK tests the value as its base type.
  for (const char* f : kConstraints)
    if (int rc = db_stgeom_create_c_function(c, f, geometry.c_str(), "bool", f, kClauseA)) return rc;
  // A null passes the CHECK: the constraint function is strict and gives null, null = TRUE is
  // null, and PostgreSQL rejects a domain value only when the check is false.
  for (const auto& d : kDomains)
    if (int rc = run_logged(c,
                            "CREATE DOMAIN " + db_stgeom_name(inst, d[0]) + " AS " + geometry + " CHECK (" + d[1] +
                                "(VALUE) = TRUE)",
                            "SQL_STMT"))
      return rc;
  // Has the same form as the domains above and must likewise exist before the function set, which
  // uses the domains as argument and return types.
  return run_logged(c,
                    "CREATE DOMAIN " + db_stgeom_name(inst, "ST_Geomcollection") + " AS " + geometry +
                        " CHECK (geomcollection_constraint(VALUE)=TRUE)",
                    "SQL_STMT");
}

// CASCADE also removes table columns of the type. The installation therefore counts such columns
// before a full installation and stops if there are any. Results are ignored, since this clears up
// after a failure whose code is the one to report.
void db_stgeom_drop_types(StgeomContext& c) {
  // The domains go with the type; the I/O functions with it too.
  for (const char* t : {"st_geometry", "st_envelope"})
    c.run(c.inst, "DROP TYPE IF EXISTS " + db_stgeom_name(c.inst, t) + " CASCADE", 0, 3);
}

// Needs the types and domains of db_stgeom_create_types, which the signatures name.
int db_stgeom_create_functions(StgeomContext& c) {
  return create_all(c, kFunctions, sizeof kFunctions / sizeof kFunctions[0]);
}

// Each step uses the ones before it: the functions and estimators, the operators that name them,
// the GiST support functions, the class that binds both, and then the wrappers, whose bodies use
// the operators. The names are unqualified, so the search path must lead to the admin schema.
int db_stgeom_create_operators(StgeomContext& c) {
  for (const char* f : kOperatorFunctions)
    if (int rc = db_stgeom_create_c_function(c, f, "st_geometry, st_geometry", "bool", f, kClauseA)) return rc;
  for (const auto& p : kPredicates)
    if (int rc = db_stgeom_create_c_function(c, p[0], "st_geometry, st_geometry", "bool", p[1], kClauseA)) return rc;
  if (int rc = create_all(c, kEstimators, sizeof kEstimators / sizeof kEstimators[0])) return rc;
  for (const Operator& o : kOperators) {
    const std::string sql = std::string("Create OPERATOR ") + o.op +
                            " (LEFTARG = st_geometry, RIGHTARG = st_geometry, \n                    PROCEDURE = " +
                            o.procedure + ", COMMUTATOR = '" + o.commutator +
                            "', \n                      RESTRICT = " + o.restrict_fn + ", JOIN = " + o.join_fn + ") ";
    // CREATE OPERATOR has no OR REPLACE, so an operator that already exists fails here; callers
    // run db_stgeom_drop_operators first.
    if (int rc = run_logged(c, sql, "SQL_STMT")) return rc;
  }
  if (int rc = create_all(c, kGistSupport, sizeof kGistSupport / sizeof kGistSupport[0])) return rc;
  if (int rc = run_logged(c, kOperatorClass, "SQL_STMT")) return rc;
  for (const auto& w : kWrappers)
    if (int rc = db_stgeom_create_sql_function(c, w[0], "st_geometry, st_geometry", "bool", w[1])) return rc;
  // Comes after the class, whose catalog row it changes. An UPDATE that finds no row is not an
  // error to PostgreSQL, so run too early it would change nothing and still return 0.
  return run_logged(c, kKeyType, "SQL_STMT");
}

// Looks each entry up in the function set, so that return type, symbol and clause are kept in one
// place.
int db_stgeom_create_upgrade_functions(StgeomContext& c) {
  for (const auto& u : kUpgradeFunctions) {
    for (const NativeFunction& f : kFunctions) {
      // The texts are compared exactly, including case and spaces: "int, int" would not match
      // "int,int". An entry that matches no row is passed over without a message, so both tables
      // must spell a signature alike.
      if (std::string(f.name) != u[0] || std::string(f.arguments) != u[1]) continue;
      if (int rc = db_stgeom_create_c_function(c, f.name, f.arguments, f.returns, f.symbol, f.clause)) return rc;
      break;
    }
  }
  return 0;
}

// With cascade, dropping the I/O functions takes the types with them, and so the domains and
// functions built on those, which clears the way for new types. Without it, as for a kwexstore
// that keeps its geometry in PostGIS, functions still in use stay. Failures are ignored and the
// result is 0.
int db_stgeom_drop_base_functions(StgeomContext& c, int cascade) {
  const char* const base[][2] = {{"ST_Geometry_Out", "st_geometry"},
                                 {"ST_Geometry_In", "cstring"},
                                 {"ST_Geometry_Recv", "internal"},
                                 {"ST_Geometry_Send", "st_geometry"},
                                 {"ST_ENVELOPE_Out", "st_envelope"},
                                 {"ST_ENVELOPE_In", "cstring"},
                                 {"ST_register_spatial_column", "text, text, text, text, int"},
                                 {"ST_register_spatial_column", "text, text, text, text, int, int"},
                                 {"ST_unregister_spatial_column", "text, text, text, text"},
                                 {"ST_isregistered_spatial_column", "text, text, text, text, int"},
                                 {"ST_refresh_cache", ""},
                                 {"ST_EqualSRS", "int, int"},
                                 {"st_geo_analyze", "internal"},
                                 {"ST_Geometry_Version", " "},
                                 {"ST_Geometry_Release", " "},
                                 {"ST_get_coord_dimension", "text, text, text, int"}};
  // A blank argument text, as for ST_Geometry_Version, gives an empty argument list and so matches
  // the function made with it.
  for (const auto& b : base) db_drop_installed_function(c, b[0], b[1], cascade);
  return 0;
}

// Used before the operators are made again, on instances that may have all, some or none of them,
// so each result is ignored and 0 is returned.
int db_stgeom_drop_operators(StgeomContext& c, int cascade) {
  // There is no IF EXISTS, so a missing class gives an error that is passed over. CASCADE also
  // drops the indexes built with the class, and nothing here makes them again.
  c.run(c.inst, "DROP OPERATOR CLASS st_geometry_ops USING gist CASCADE", 0, 3);
  // The operators go before their functions, so that a call with cascade set to 0 is not refused
  // because an operator still uses the function.
  for (const Operator& o : kOperators)
    c.run(c.inst, std::string("Drop OPERATOR  ") + o.op + " (st_geometry, st_geometry) CASCADE", 0, 3);
  const char* const gist[][2] = {{"st_geo_gist_consistent", "internal, st_geometry, int4"},
                                 {"st_geo_gist_compress", "internal"},
                                 {"st_geo_gist_compress", "internal"},
                                 {"st_geo_gist_penalty", "internal, internal, internal"},
                                 {"st_geo_gist_picksplit", "internal, internal"},
                                 {"st_geo_gist_union", "bytea, internal"},
                                 {"st_geo_gist_decompress", "internal"},
                                 {"st_geo_gist_equal", "st_envelope, st_envelope, internal"}};
  for (const auto& g : gist) db_drop_installed_function(c, g[0], g[1], cascade);
  for (const char* f : kOperatorFunctions) db_drop_installed_function(c, f, "st_geometry, st_geometry", cascade);
  // The wrapper bodies are stored as text, and PostgreSQL records no dependency from them on the
  // operators; the cascades above leave them in place and they need drops of their own.
  for (const auto& w : kWrappers) db_drop_installed_function(c, w[0], "st_geometry, st_geometry", cascade);
  for (const auto& p : kPredicates) db_drop_installed_function(c, p[0], "st_geometry, st_geometry", cascade);
  for (const NativeFunction& e : kEstimators) db_drop_installed_function(c, e.name, e.arguments, cascade);
  return 0;
}

// Dropping first allows a changed return type, which CREATE OR REPLACE would refuse. This covers
// 12 of the 16 upgrade functions; ST_Transform and the three generators are only replaced in
// place.
int db_stgeom_drop_upgrade_functions(StgeomContext& c) {
  const char* const drops[][2] = {{"ST_register_spatial_column", "text, text, text, text, int"},
                                  {"ST_register_spatial_column", "text, text, text, text, int, int"},
                                  {"ST_unregister_spatial_column", "text, text, text, text"},
                                  {"ST_isregistered_spatial_column", "text, text, text, text, int"},
                                  {"ST_Relate", "st_geometry, st_geometry, cstring"},
                                  {"ST_EqualSRS", "int, int"},
                                  {"ST_IsEmpty", "st_geometry"},
                                  {"ST_Is3D", "st_geometry"},
                                  {"ST_IsMeasured", "st_geometry"},
                                  {"ST_IsSimple", "st_geometry"},
                                  {"ST_IsClosed", "st_geometry"},
                                  {"ST_IsRing", "st_geometry"}};
  // Without cascade nothing of the user's that depends on a function is lost: the drop is refused,
  // and the creation that follows replaces the function in place.
  for (const auto& d : drops) db_drop_installed_function(c, d[0], d[1], 0);
  return 0;
}

}  // namespace vyr::pg
