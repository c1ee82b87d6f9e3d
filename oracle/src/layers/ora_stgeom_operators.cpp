// The ST_Geometry operators, index type and aggregates, made in the admin schema (the
// master schema VYR) that the installation connects as. PUBLIC gets EXECUTE without the
// grant option: calling them is all a peer needs.
#include "layers/ora_stgeom_operators.h"

#include "catalog/ora_ddl_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_sql_resources.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// The admin schema goes into every statement: only a plain name does.
bool op_plain_schema(const DB_INSTANCE* inst) {
  // The name is joined unquoted into statement text, so an empty one would leave a bare dot before
  // each object name, and one holding a double quote would break the qualified name. The public
  // functions that create or remove objects return QO_INVALID_PARAM_VALUE when this is false,
  // before they run a statement.
  return !inst->admin_schema.empty() && db_ddl_name_check(inst->admin_schema) == 0 &&
         inst->admin_schema.find(u'"') == Text::npos;
}

// Runs one statement and logs its failure, unlike op_run_quiet. Oracle commits around each DDL
// statement, so work the caller has open is committed too and nothing made here can be rolled
// back; that is why the create functions undo their work with explicit drops.
int32_t op_run(DB_INSTANCE* inst, const Text& sql) {
  return db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction);
}

// A drop whose result nobody reads: no log line, the extended error kept.
int32_t op_run_quiet(DB_INSTANCE* inst, const Text& sql) {
  // The copy is taken before the call because the drop may overwrite the extended error. A create
  // function that fails and then cleans up through here still leaves its caller the error of the
  // statement that failed, not that of the last drop.
  const DB_XERR kept = inst->common.xerr;
  const int32_t rc = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  inst->common.xerr = kept;
  return rc;
}

// Oracle's answers to a drop of an object that is not there: no object, table, trigger,
// sequence, public synonym, index type or statistics association of that name.
bool stgeom_object_was_missing(int32_t rc) {
  // The codes are compared as the positive Oracle numbers that db_execute_immediate passes on. A
  // negative product code such as -51 matches none of them and so counts as a real failure in
  // db_stgeom_remove_schema.
  for (const int32_t code : {4043, 942, 4080, 2289, 1432, 1434, 29833, 29931, 1418})
    if (rc == code) return true;
  return false;
}

// 1 when the probe finds its row, 0 when not; -51 with the DBMS error kept otherwise.
int32_t op_probe(DB_INSTANCE* inst, const char16_t* sql) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  // The empty result has to be tested before the general failure, or an absent object would be
  // reported as -51 and its creation would never start. Callers read the answer three ways: below
  // zero is an error, zero means create, one means already there.
  if (rc == QO_NO_MORE_ROWS) return 0;
  return rc == 0 ? 1 : QO_DB_IO_ERROR;
}

Text op_grant(const Text& object) { return u"GRANT EXECUTE ON " + object + u" TO PUBLIC"; }

// Granted first in db_stgeom_create_operators, so these types must exist before it is called. The
// list serves grants alone; no drop reads it.
constexpr const char16_t* kTypeGrants[] = {
    u"ST_Geometry",       u"ST_Point",          u"ST_Curve",          u"ST_Surface",       u"ST_GeomCollection",
    u"ST_Linestring",     u"ST_Polygon",        u"ST_MultiPoint",     u"ST_MultiLinestring", u"ST_MultiPolygon",
    u"ST_MultiCurve",     u"ST_MultiSurface",   u"ST_GeomFromText",   u"ST_PointFromText", u"ST_LineFromText",
    u"ST_PolyFromText",   u"ST_MPointFromtext", u"ST_MLineFromText",  u"ST_MPolyFromText"};
static_assert(std::size(kTypeGrants) == 19);

// One list drives creation, undo and db_stgeom_operator_names. Each entry is both the SQL name and
// the key of the resource text that creates the operator, so a new entry needs a resource of the
// same name.
constexpr const char16_t* kRelations[] = {u"ST_Contains", u"ST_Within",         u"ST_Intersects", u"ST_Overlaps",
                                          u"ST_Touches",  u"ST_Crosses", u"ST_Orderingequals", u"ST_Equals"};

// The function operators in creation order; each one's text is the resource file of
// its name.
constexpr const char* kFunctionOperators[] = {
    "ST_AsText", "ST_AsBinary", "ST_GeomFromWkb", "ST_PointFromWkb", "ST_LineFromWkb", "ST_PolyFromWkb",
    "ST_MPointFromWkb", "ST_MLineFromWkb", "ST_MPolyFromWkb", "ST_Boundary", "ST_CoordDim", "ST_Dimension",
    "ST_Envelope", "ST_GeometryType", "ST_Is3D", "ST_IsMeasured", "ST_IsClosed", "ST_IsEmpty", "ST_IsRing",
    "ST_IsSimple", "ST_Area", "ST_Buffer", "ST_Relate", "ST_Centroid", "ST_ConvexHull", "ST_StartPoint",
    "ST_EndPoint", "ST_PointOnSurface", "ST_ExteriorRing", "ST_InteriorRingN", "ST_NumInteriorRing",
    "ST_NumGeometries", "ST_GeometryN", "ST_Difference", "ST_Union", "ST_SymmetricDiff", "ST_PointN",
    "ST_Intersection", "ST_Transform", "ST_Entity", "ST_Numpoints", "ST_MinX", "ST_MaxX", "ST_MinY", "ST_MaxY",
    "ST_MinZ", "ST_MaxZ", "ST_MinM", "ST_MaxM", "ST_Length", "ST_Srid", "ST_X", "ST_Y", "ST_Z", "ST_M",
    "st_distance", "st_disjoint", "ST_Verify",
};
static_assert(std::size(kFunctionOperators) == 58);

// Granted and, on failure or before a rerun, dropped: the operators and the type itself.
constexpr const char16_t* kFunctionGrants[] = {
    u"ST_AsText",       u"ST_AsBinary",     u"ST_GeomFromWkb",    u"ST_PointFromWkb",  u"ST_LineFromWkb",
    u"ST_PolyFromWkb",  u"ST_MPointFromWkb", u"ST_MLineFromWkb",  u"ST_MPolyFromWkb",  u"ST_Boundary",
    u"ST_CoordDim",     u"ST_Dimension",    u"ST_Envelope",       u"ST_Geometry",      u"ST_Is3D",
    u"ST_IsMeasured",   u"ST_IsClosed",     u"ST_IsEmpty",        u"ST_IsRing",        u"ST_IsSimple",
    u"ST_Area",         u"ST_Buffer",       u"ST_Relate",         u"ST_Centroid",      u"ST_ConvexHull",
    u"ST_StartPoint",   u"ST_EndPoint",     u"ST_PointOnSurface", u"ST_ExteriorRing",  u"ST_InteriorRingN",
    u"ST_NumInteriorRing", u"ST_NumGeometries", u"ST_GeometryN",  u"ST_GeometryType",  u"ST_Difference",
    u"ST_Union",        u"ST_SymmetricDiff", u"ST_PointN",        u"ST_Intersection",  u"ST_Transform",
    u"ST_Entity",       u"ST_Numpoints",    u"ST_MinX",           u"ST_MaxX",          u"ST_MinY",
    u"ST_MaxY",         u"ST_MinZ",         u"ST_MaxZ",           u"ST_MinM",          u"ST_MaxM",
    u"ST_Length",       u"ST_Srid",         u"ST_X",              u"ST_Y",             u"ST_Z",
    u"ST_M",            u"ST_Distance",     u"ST_Disjoint",       u"ST_Verify"};
// One more than the 58 creation texts: the extra name is ST_Geometry, the type. A new function
// operator has to be added to both lists and both counts, or it would be made without a grant and
// without a drop.
static_assert(std::size(kFunctionGrants) == 59);

// Each aggregate's type declaration, its body (the type's name with _body) and its function are
// resource files of those names.
struct Aggregate {
  const char16_t* type;
  const char16_t* function;
};
// The first entry is also the one db_stgeom_create_aggregates probes for, and the number of
// entries sets how many of its statements are strict.
constexpr Aggregate kAggregates[] = {{u"stgeom_aggr_union", u"st_aggr_union"},
                                     {u"stgeom_aggr_intersection", u"st_aggr_intersection"},
                                     {u"stgeom_aggr_convexhull", u"st_aggr_convexhull"}};

// Resource keys are narrow strings while the lists hold UTF-16. The narrowed temporary lives until
// the full expression ends, so its pointer stays valid throughout the call.
Text op_object(const DB_INSTANCE* inst, const Text& name) {
  return db_sql_object_text(inst, vyr::core::narrow(name).c_str());
}

}  // namespace

// Gives 69 names: 8 relations, st_buffer_intersects, 58 function operators and the last two. They
// carry no schema and keep the mixed case of the lists, whereas Oracle's dictionary stores
// unquoted names in upper case, so a comparison with it must fold case.
std::vector<std::u16string> db_stgeom_operator_names() {
  std::vector<Text> out(std::begin(kRelations), std::end(kRelations));
  out.push_back(u"st_buffer_intersects");
  for (const char* op : kFunctionOperators) out.push_back(vyr::core::widen(op));
  out.push_back(u"vyrxmltotext");
  out.push_back(u"ST_EnvIntersects");
  return out;
}

void db_stgeom_drop_relation_operators(DB_INSTANCE* inst) {
  if (!inst) return;
  // FORCE drops an operator even while an index type or other object still refers to it. The name
  // has no schema, so it resolves in the schema of the connection.
  for (const char16_t* op : kRelations) op_run_quiet(inst, u"DROP OPERATOR " + Text(op) + u" FORCE");
}

int32_t db_stgeom_create_relation_operators(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!op_plain_schema(inst)) return QO_INVALID_PARAM_VALUE;
  const Text& u = inst->admin_schema;
  for (const char16_t* op : kRelations) {
    const Text name(op);
    int32_t rc = op_run(inst, op_object(inst, name));
    // The grant can only follow its own operator's creation, so the two run as a pair. If the
    // fifth pair fails, the undo tries all eight names; the drops of those not yet made fail
    // unheard, and rc still holds the original code.
    if (rc == 0) rc = op_run(inst, op_grant(u + u"." + name));
    if (rc != 0) {
      db_stgeom_drop_relation_operators(inst);
      return rc;
    }
  }
  // Made after the eight relations; a failure here or in its grant takes those eight down again,
  // and the caller gets this statement's code.
  int32_t rc = op_run(inst, db_sql_object_text(inst, "st_buffer_intersects"));
  if (rc == 0) rc = op_run(inst, op_grant(u + u".st_buffer_intersects"));
  if (rc != 0) db_stgeom_drop_relation_operators(inst);
  return rc;
}

// Builds 118 statements: 58 creations, one added binding and 59 grants. It checks neither the
// pointer nor the schema name, so the caller must have done both.
std::vector<std::u16string> db_stgeom_function_operator_statements(DB_INSTANCE* inst) {
  const Text& u = inst->admin_schema;
  std::vector<Text> out;
  for (const char* name : kFunctionOperators) {
    // The text is pushed before the ALTER below because a binding can only be added to an operator
    // that exists.
    out.push_back(db_sql_object_text(inst, name));
    // The transform between datums: a second binding added to the operator.
    if (std::string_view(name) == "ST_Transform")
      out.push_back(u"ALTER OPERATOR ST_TRANSFORM ADD BINDING (" + u + u".ST_GEOMETRY,NUMBER,NUMBER) RETURN " + u +
                    u".ST_GEOMETRY USING st_geometry_operators.ST_Transform_geotranid_f");
  }
  for (const char16_t* name : kFunctionGrants) out.push_back(op_grant(u + u"." + name));
  return out;
}

void db_stgeom_drop_function_operators(DB_INSTANCE* inst) {
  if (!inst) return;
  for (const char16_t* name : kFunctionGrants)
    op_run_quiet(inst, u"DROP OPERATOR " + inst->admin_schema + u"." + name + u" FORCE");
}

int32_t db_stgeom_create_function_operators(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!op_plain_schema(inst)) return QO_INVALID_PARAM_VALUE;
  // Leftovers of an earlier run would make the CREATE statements fail on names already in use, so
  // the whole list is cleared first. On a new schema these drops simply fail and are ignored.
  db_stgeom_drop_function_operators(inst);
  for (const Text& sql : db_stgeom_function_operator_statements(inst)) {
    // Any failure undoes the whole family, even a late one: statement 60 is the first grant, and
    // if it fails all the operators made before it are dropped.
    if (const int32_t rc = op_run(inst, sql)) {
      db_stgeom_drop_function_operators(inst);
      return rc;
    }
  }
  return 0;
}

int32_t db_stgeom_drop_xml_operator(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return op_run_quiet(inst, u"DROP OPERATOR vyrxmltotext FORCE");
}

int32_t db_stgeom_create_xml_operator(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!op_plain_schema(inst)) return QO_INVALID_PARAM_VALUE;
  const int32_t there = op_probe(inst, u"select 1 from user_operators where operator_name = 'VYRXMLTOTEXT'");
  // With the probe failed it is unknown whether the operator exists, so it is dropped in any case.
  // The drop is quiet, which keeps the probe's own DBMS error for the caller.
  if (there < 0) {
    db_stgeom_drop_xml_operator(inst);
    return QO_DB_IO_ERROR;
  }
  if (there) return 0;
  // The grant is tried only on an operator that was made. Both results are left to the log, so a
  // database that refuses this text still gets the rest of the operators.
  if (op_run(inst, db_sql_object_text(inst, "vyrxmltotext")) == 0)
    op_run(inst, op_grant(inst->admin_schema + u".vyrxmltotext"));
  return 0;
}

int32_t db_stgeom_create_operators(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!op_plain_schema(inst)) return QO_INVALID_PARAM_VALUE;
  // A failing grant returns at once, since no operator has been made yet; grants already given
  // stay.
  for (const char16_t* type : kTypeGrants)
    if (const int32_t rc = op_run(inst, op_grant(inst->admin_schema + u"." + type))) return rc;
  if (const int32_t rc = db_stgeom_create_relation_operators(inst)) return rc;
  // Each family undoes only itself, so when the second fails the first has to be dropped here. The
  // XML operator comes last and can fail the call only through its probe.
  if (const int32_t rc = db_stgeom_create_function_operators(inst)) {
    db_stgeom_drop_relation_operators(inst);
    return rc;
  }
  return db_stgeom_create_xml_operator(inst);
}

std::vector<std::u16string> db_stgeom_index_type_statements(DB_INSTANCE* inst) {
  const Text& u = inst->admin_schema;
  const Text g = u + u".ST_GEOMETRY";
  // The order matters: a grant needs its object, and the statistics associations need the index
  // type, the packages and st_domain_stats to exist already.
  return {
      db_sql_object_text(inst, "ST_EnvIntersects"),
      op_grant(u + u".ST_EnvIntersects"),
      db_sql_object_text(inst, "ST_Spatial_Index"),
      op_grant(u + u".st_spatial_index"),
      op_grant(u + u".st_domain_methods"),
      u"ASSOCIATE STATISTICS WITH TYPES " + g + u" USING " + u + u".st_domain_stats",
      u"ASSOCIATE STATISTICS WITH INDEXTYPES " + u + u".st_spatial_index USING " + u + u".st_domain_stats",
      u"ASSOCIATE STATISTICS WITH PACKAGES " + u + u".st_relation_operators USING " + u + u".st_domain_stats",
  };
}

int32_t db_stgeom_drop_index_type(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  op_run_quiet(inst, u"DROP PUBLIC SYNONYM ST_EnvIntersects");
  op_run_quiet(inst, u"DROP OPERATOR ST_EnvIntersects FORCE");
  // FORCE removes the index type even while domain indexes use it; Oracle then marks those indexes
  // invalid. This is the only result returned, so a failure of the two drops above does not show.
  return op_run_quiet(inst, u"DROP INDEXTYPE " + inst->admin_schema + u".ST_SPATIAL_INDEX FORCE");
}

int32_t db_stgeom_create_index_type(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!op_plain_schema(inst)) return QO_INVALID_PARAM_VALUE;
  // The operator and index type of an earlier run are cleared so that their CREATE statements do
  // not meet names in use.
  db_stgeom_drop_index_type(inst);
  for (const Text& sql : db_stgeom_index_type_statements(inst))
    if (const int32_t rc = op_run(inst, sql)) return rc;
  return 0;
}

std::vector<std::u16string> db_stgeom_aggregate_statements(DB_INSTANCE* inst) {
  const Text& u = inst->admin_schema;
  std::vector<Text> out;
  // Types and bodies for all the aggregates come before any function, because a function names its
  // implementation type. That gives 6 strict statements followed by 6 for functions and grants, an
  // order db_stgeom_create_aggregates counts on.
  for (const Aggregate& a : kAggregates) {
    out.push_back(op_object(inst, a.type));
    out.push_back(op_object(inst, Text(a.type) + u"_body"));
  }
  for (const Aggregate& a : kAggregates) {
    out.push_back(op_object(inst, a.function));
    out.push_back(op_grant(u + u"." + a.function));
  }
  return out;
}

int32_t db_stgeom_create_aggregates(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!op_plain_schema(inst)) return QO_INVALID_PARAM_VALUE;
  // The dictionary holds the name in upper case. Finding this one type stands for the whole group,
  // and nothing more is run.
  const int32_t there = op_probe(inst, u"select 1 from user_types where type_name = 'STGEOM_AGGR_UNION'");
  if (there < 0) return there;
  if (there) return 0;
  const std::vector<Text> all = db_stgeom_aggregate_statements(inst);
  // Two statements for each aggregate, a type and its body: 2 * 3 = 6, so indexes 0 to 5 stop the
  // run on failure and 6 to 11 do not. Change this together with the order of
  // db_stgeom_aggregate_statements.
  const size_t types = 2 * std::size(kAggregates);
  for (size_t i = 0; i < all.size(); ++i) {
    if (i < types) {
      if (const int32_t rc = op_run(inst, all[i])) return rc;
    } else {
      op_run(inst, all[i]);
    }
  }
  return 0;
}

int32_t db_stgeom_remove_schema(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!op_plain_schema(inst)) return QO_INVALID_PARAM_VALUE;
  const Text& u = inst->admin_schema;
  std::vector<Text> all;
  // The event triggers follow DDL in the database, so they go first and do not react to the drops
  // after them.
  for (const char16_t* t : {u"DB_EV_RENAME_ST_METADATA", u"DB_EV_DROP_ST_METADATA", u"DB_EV_ALTER_ST_METADATA"})
    all.push_back(u"drop trigger " + u + u"." + t);
  for (const Aggregate& a : kAggregates) all.push_back(u"drop type " + Text(a.type));
  for (const Aggregate& a : kAggregates) all.push_back(u"drop function " + Text(a.function));
  all.push_back(u"drop package " + u + u".st_geometry_shapelib_pkg");
  // Without FORCE, Oracle refuses to drop a statistics type that is still associated, so these run
  // well before the drop of st_domain_stats.
  all.push_back(u"DISASSOCIATE STATISTICS FROM TYPES " + u + u".ST_GEOMETRY");
  all.push_back(u"DISASSOCIATE STATISTICS FROM INDEXTYPES " + u + u".st_spatial_index");
  all.push_back(u"DISASSOCIATE STATISTICS FROM PACKAGES " + u + u".st_domain_operators");
  all.push_back(u"DISASSOCIATE STATISTICS FROM PACKAGES " + u + u".st_relation_operators");
  // Dropped before the operators, since a plain DROP OPERATOR is refused while an index type
  // refers to the operator.
  all.push_back(u"DROP INDEXTYPE " + u + u".ST_SPATIAL_INDEX");
  all.push_back(u"DROP PUBLIC SYNONYM ST_EnvIntersects");
  for (const char16_t* op :
       {u"ST_EnvIntersects", u"st_contains", u"st_within", u"st_intersects", u"st_overlaps", u"ST_GeomCollection",
        u"st_touches", u"st_crosses", u"st_orderingequals", u"st_equals", u"st_disjoint", u"st_distance",
        u"st_relate"})
    all.push_back(u"drop operator " + u + u"." + op);
  // The function operators' list, less the three dropped above, and ST_Buffer_Intersects.
  for (const char16_t* op : kFunctionGrants) {
    // The comparison is case-sensitive and matches the spelling in kFunctionGrants, ST_Distance
    // and not the st_distance of the creation list. It leaves 59 - 3 = 56 drops.
    const Text name(op);
    if (name == u"ST_Relate" || name == u"ST_Distance" || name == u"ST_Disjoint") continue;
    all.push_back(u"drop operator " + u + u"." + name);
  }
  all.push_back(u"drop operator " + u + u".ST_Buffer_Intersects");
  all.push_back(u"DROP OPERATOR vyrxmltotext FORCE");
  for (const char16_t* s : {u"USER_ST_GEOMETRY_COLUMNS", u"ALL_ST_GEOMETRY_COLUMNS", u"USER_ST_GEOM_INDEX"})
    all.push_back(u"DROP PUBLIC SYNONYM " + Text(s));
  // The partition index first: its foreign key would keep the tables it references.
  all.push_back(u"drop table " + u + u".st_partition_index");
  // Dependents stand before what they rest on: views and triggers before their table, and
  // st_geometry after every other type, because a plain DROP TYPE is refused while other objects
  // depend on the type. Keep that order when adding an entry.
  for (const char16_t* o :
       {u"table st_units_of_measure", u"view user_st_geom_index_v", u"trigger tg_st_geomindex_name",
        u"table st_geometry_index", u"type st_funcs_array", u"type sp_grid_info", u"view all_st_geometry_columns_v",
        u"view user_st_geometry_columns_v", u"trigger tg_gcol_name", u"table st_geometry_columns",
        u"sequence st_gcol_seg", u"trigger tg_st_spatial_ref_srid", u"table st_spatial_references",
        u"sequence st_spref_seq", u"trigger tg_st_cref_sys", u"table st_coordinate_systems",
        u"sequence ST_GEOM_ID_SEQ", u"type flt_array_tab", u"type int_array_tab", u"type bnd_rowid_tab",
        u"type blob_array_tab", u"type st_domain_stats", u"type st_funcs_array", u"type st_domain_methods",
        u"package st_geometry_operators", u"package st_relation_operators", u"package st_domain_operators",
        u"type st_geomfromtext", u"type st_mpolyfromtext", u"type st_polyfromtext", u"type st_mlinefromtext",
        u"type st_linefromtext", u"type st_mpointfromtext", u"type st_pointfromtext", u"type st_multipolygon",
        u"type st_multilinestring", u"type st_multisurface", u"type st_multicurve", u"type st_multipoint",
        u"type st_polygon", u"type st_linestring", u"type st_geomcollection", u"type st_surface", u"type st_curve",
        u"type st_point", u"type st_geometry", u"package st_type_export", u"package spx_util",
        u"package st_cref_util", u"package st_spref_util", u"package st_geom_cols_util", u"package st_geom_util",
        u"package st_type_util", u"package st_type_user", u"package st_geometry_shapelib_pkg"}) {
    const Text object(o);
    // Each entry is a kind, one space and a name, so that the schema can be put between them: in
    // "table st_units_of_measure" the space is at 5, giving "drop table ", the schema, a dot and
    // "st_units_of_measure".
    const size_t space = object.find(u' ');
    all.push_back(u"drop " + object.substr(0, space) + u" " + u + u"." + object.substr(space + 1));
  }
  all.push_back(u"drop library " + u + u".vondrel");
  // Nothing stops the removal; its answer is the first failure of an object that was
  // there (one a partial installation never made is no failure), its DBMS error kept.
  const DB_XERR kept = inst->common.xerr;
  int32_t first = 0;
  DB_XERR first_error = kept;
  for (const Text& sql : all) {
    // op_run_quiet would put the old extended error back before it could be copied, so the
    // statement is run directly, also without logging.
    const int32_t rc = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
    // With results 942, 2303, 4043 and 604, the answer is 2303 and its error: 942 and 4043 mean
    // the object was missing, and 604 comes after the first real failure.
    if (rc != 0 && first == 0 && !stgeom_object_was_missing(rc)) {
      first = rc;
      first_error = inst->common.xerr;
    }
  }
  // When no drop counted as a failure, the error from before the removal returns, so those of
  // missing objects leave no trace.
  inst->common.xerr = first ? first_error : kept;
  return first;
}

}  // namespace vyr::ora
