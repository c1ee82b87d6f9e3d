// The ST_Geometry operators, index type and aggregates, made in the admin schema (the
// master schema VYR) that the installation connects as. PUBLIC gets EXECUTE without the
// grant option: calling them is all a peer needs.
#include "layers/ora_stgeom_operators.h"

#include "catalog/ora_ddl_names.h"
#include "statement/ora_cursor.h"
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
  return !inst->admin_schema.empty() && db_ddl_name_check(inst->admin_schema) == 0 &&
         inst->admin_schema.find(u'"') == Text::npos;
}

int32_t op_run(DB_INSTANCE* inst, const Text& sql) {
  return db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction);
}

// A drop whose result nobody reads: no log line, the extended error kept.
int32_t op_run_quiet(DB_INSTANCE* inst, const Text& sql) {
  const DB_XERR kept = inst->common.xerr;
  const int32_t rc = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
  inst->common.xerr = kept;
  return rc;
}

// Oracle's answers to a drop of an object that is not there: no object, table, trigger,
// sequence, public synonym, index type or statistics association of that name.
bool stgeom_object_was_missing(int32_t rc) {
  for (const int32_t code : {4043, 942, 4080, 2289, 1432, 1434, 29833, 29931, 1418})
    if (rc == code) return true;
  return false;
}

// 1 when the probe finds its row, 0 when not; -51 with the DBMS error kept otherwise.
int32_t op_probe(DB_INSTANCE* inst, const char16_t* sql) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  return rc == 0 ? 1 : QO_DB_IO_ERROR;
}

Text op_grant(const Text& object) { return u"GRANT EXECUTE ON " + object + u" TO PUBLIC"; }

constexpr const char16_t* kTypeGrants[] = {
    u"ST_Geometry",       u"ST_Point",          u"ST_Curve",          u"ST_Surface",       u"ST_GeomCollection",
    u"ST_Linestring",     u"ST_Polygon",        u"ST_MultiPoint",     u"ST_MultiLinestring", u"ST_MultiPolygon",
    u"ST_MultiCurve",     u"ST_MultiSurface",   u"ST_GeomFromText",   u"ST_PointFromText", u"ST_LineFromText",
    u"ST_PolyFromText",   u"ST_MPointFromtext", u"ST_MLineFromText",  u"ST_MPolyFromText"};
static_assert(std::size(kTypeGrants) == 19);

constexpr const char16_t* kRelations[] = {u"ST_Contains", u"ST_Within",         u"ST_Intersects", u"ST_Overlaps",
                                          u"ST_Touches",  u"ST_Crosses", u"ST_Orderingequals", u"ST_Equals"};

// Argument and result codes of a binding: G the type itself, P/L/Y point, line and
// polygon, N NUMBER, V VARCHAR2, C CLOB, B BLOB.
struct Operator {
  const char16_t* name;
  const char* args;
  char result;
  const char16_t* function;  // null: the name with _f appended
};

constexpr Operator kFunctionOperators[] = {
    {u"ST_AsText", "G", 'C', nullptr},         {u"ST_AsBinary", "G", 'B', nullptr},
    {u"ST_GeomFromWkb", "BN", 'G', nullptr},   {u"ST_PointFromWkb", "BN", 'G', nullptr},
    {u"ST_LineFromWkb", "BN", 'G', nullptr},   {u"ST_PolyFromWkb", "BN", 'G', nullptr},
    {u"ST_MPointFromWkb", "BN", 'G', nullptr}, {u"ST_MLineFromWkb", "BN", 'G', nullptr},
    {u"ST_MPolyFromWkb", "BN", 'G', nullptr},  {u"ST_Boundary", "G", 'G', nullptr},
    {u"ST_CoordDim", "G", 'N', nullptr},       {u"ST_Dimension", "G", 'N', nullptr},
    {u"ST_Envelope", "G", 'Y', nullptr},       {u"ST_GeometryType", "G", 'V', nullptr},
    {u"ST_Is3D", "G", 'N', nullptr},           {u"ST_IsMeasured", "G", 'N', nullptr},
    {u"ST_IsClosed", "G", 'N', nullptr},       {u"ST_IsEmpty", "G", 'N', nullptr},
    {u"ST_IsRing", "G", 'N', nullptr},         {u"ST_IsSimple", "G", 'N', nullptr},
    {u"ST_Area", "G", 'N', nullptr},           {u"ST_Buffer", "GN", 'G', nullptr},
    {u"ST_Relate", "GGV", 'N', nullptr},       {u"ST_Centroid", "G", 'G', nullptr},
    {u"ST_ConvexHull", "G", 'G', nullptr},     {u"ST_StartPoint", "G", 'P', nullptr},
    {u"ST_EndPoint", "G", 'P', nullptr},       {u"ST_PointOnSurface", "G", 'P', nullptr},
    {u"ST_ExteriorRing", "G", 'L', nullptr},   {u"ST_InteriorRingN", "GN", 'L', nullptr},
    {u"ST_NumInteriorRing", "G", 'N', nullptr}, {u"ST_NumGeometries", "G", 'N', nullptr},
    {u"ST_GeometryN", "GN", 'G', nullptr},     {u"ST_Difference", "GG", 'G', nullptr},
    {u"ST_Union", "GG", 'G', nullptr},         {u"ST_SymmetricDiff", "GG", 'G', nullptr},
    {u"ST_PointN", "GN", 'P', nullptr},        {u"ST_Intersection", "GG", 'G', nullptr},
    {u"ST_Transform", "GN", 'G', nullptr},     {u"ST_Entity", "G", 'N', nullptr},
    {u"ST_Numpoints", "G", 'N', nullptr},      {u"ST_MinX", "G", 'N', nullptr},
    {u"ST_MaxX", "G", 'N', nullptr},           {u"ST_MinY", "G", 'N', nullptr},
    {u"ST_MaxY", "G", 'N', nullptr},           {u"ST_MinZ", "G", 'N', nullptr},
    {u"ST_MaxZ", "G", 'N', nullptr},           {u"ST_MinM", "G", 'N', nullptr},
    {u"ST_MaxM", "G", 'N', nullptr},           {u"ST_Length", "G", 'N', nullptr},
    {u"ST_Srid", "G", 'N', nullptr},           {u"ST_X", "G", 'N', u"ST_x_f"},
    {u"ST_Y", "G", 'N', u"ST_y_f"},            {u"ST_Z", "G", 'N', u"ST_z_f"},
    {u"ST_M", "G", 'N', u"ST_m_f"},            {u"st_distance", "GG", 'N', nullptr},
    {u"st_disjoint", "GG", 'N', nullptr},      {u"ST_Verify", "G", 'G', nullptr},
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
static_assert(std::size(kFunctionGrants) == 59);

Text op_sql_type(const Text& owner, char code) {
  switch (code) {
    case 'G': return owner + u".ST_GEOMETRY";
    case 'P': return owner + u".ST_POINT";
    case 'L': return owner + u".ST_LINESTRING";
    case 'Y': return owner + u".ST_POLYGON";
    case 'N': return u"NUMBER";
    case 'V': return u"VARCHAR2";
    case 'C': return u"CLOB";
    default: return u"BLOB";
  }
}

Text op_binding(const Text& owner, const char* args, char result, const Text& function) {
  Text list;
  for (const char* a = args; *a; ++a) list += (list.empty() ? u"" : u",") + op_sql_type(owner, *a);
  return u"(" + list + u") RETURN " + op_sql_type(owner, result) + u" USING " + function;
}

// The index type's operators with their argument lists.
Text index_type_operators(const Text& g) {
  const Text gg = g + u"," + g;
  Text out = u"ST_EnvIntersects(" + g + u",NUMBER,NUMBER,NUMBER,NUMBER), ST_EnvIntersects(" + gg +
             u"), ST_EnvIntersects(" + g + u",NUMBER,NUMBER,NUMBER,NUMBER,VARCHAR2), ST_EnvIntersects(" + gg +
             u",VARCHAR2)";
  for (const char16_t* op :
       {u"ST_Overlaps", u"ST_Intersects", u"ST_Crosses", u"ST_Equals", u"ST_Orderingequals", u"ST_Touches",
        u"ST_Within"})
    out += u", " + Text(op) + u"(" + gg + u")";
  return out + u", ST_Relate(" + gg + u",varchar2), ST_Buffer_Intersects(" + gg + u",number)";
}

struct Aggregate {
  const char16_t* type;
  const char16_t* function;
  const char16_t* state;
};
constexpr Aggregate kAggregates[] = {{u"stgeom_aggr_union", u"st_aggr_union", u"cur_geom"},
                                     {u"stgeom_aggr_intersection", u"st_aggr_intersection", u"current_geom"},
                                     {u"stgeom_aggr_convexhull", u"st_aggr_convexhull", u"cur_geom"}};

// The state and a further shape combined: by iteration (`other` a value) and by the merge
// of two parallel states (`other` the second state). The running intersection keeps an
// empty result: the intersection of every value is empty then. The hull's state is the
// hull of what it saw; a further shape widens it.
Text aggregate_combine(const Aggregate& a, const Text& ops, const Text& state, const Text& other) {
  if (a.type == kAggregates[0].type) return ops + u".st_union_f(" + state + u", " + other + u")";
  if (a.type == kAggregates[1].type) return ops + u".st_intersection_f(" + state + u", " + other + u")";
  return ops + u".st_convexhull_f(" + ops + u".st_union_f(" + state + u", " + other + u"))";
}

}  // namespace

std::vector<std::u16string> db_stgeom_operator_names() {
  std::vector<Text> out(std::begin(kRelations), std::end(kRelations));
  out.push_back(u"st_buffer_intersects");
  for (const Operator& op : kFunctionOperators) out.push_back(op.name);
  out.push_back(u"vyrxmltotext");
  out.push_back(u"ST_EnvIntersects");
  return out;
}

void db_stgeom_drop_relation_operators(DB_INSTANCE* inst) {
  if (!inst) return;
  for (const char16_t* op : kRelations) op_run_quiet(inst, u"DROP OPERATOR " + Text(op) + u" FORCE");
}

int32_t db_stgeom_create_relation_operators(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!op_plain_schema(inst)) return QO_INVALID_PARAM_VALUE;
  const Text& u = inst->admin_schema;
  for (const char16_t* op : kRelations) {
    const Text name(op);
    int32_t rc = op_run(inst, u"CREATE OR REPLACE OPERATOR " + name + u" BINDING(" + u + u".ST_GEOMETRY," + u +
                               u".ST_GEOMETRY) RETURN NUMBER USING " + u + u".st_relation_operators." + name + u"_f");
    if (rc == 0) rc = op_run(inst, op_grant(u + u"." + name));
    if (rc != 0) {
      db_stgeom_drop_relation_operators(inst);
      return rc;
    }
  }
  int32_t rc = op_run(inst, u"CREATE OR REPLACE OPERATOR st_buffer_intersects BINDING(" + u + u".ST_GEOMETRY," + u +
                             u".ST_GEOMETRY,NUMBER) RETURN NUMBER USING " + u +
                             u".st_relation_operators.st_buffer_intersects_f");
  if (rc == 0) rc = op_run(inst, op_grant(u + u".st_buffer_intersects"));
  if (rc != 0) db_stgeom_drop_relation_operators(inst);
  return rc;
}

std::vector<std::u16string> db_stgeom_function_operator_statements(DB_INSTANCE* inst) {
  const Text& u = inst->admin_schema;
  const Text pkg = u + u".st_geometry_operators.";
  std::vector<Text> out;
  for (const Operator& op : kFunctionOperators) {
    const Text name(op.name);
    Text sql = u"CREATE OR REPLACE OPERATOR " + name + u" BINDING" +
               op_binding(u, op.args, op.result, pkg + (op.function ? Text(op.function) : name + u"_f"));
    // Area in units: a second binding of the same statement.
    if (name == u"ST_Area") sql += u", " + op_binding(u, "GV", 'N', pkg + u"st_areaunits_f");
    out.push_back(std::move(sql));
    if (name == u"ST_Transform")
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
  db_stgeom_drop_function_operators(inst);
  for (const Text& sql : db_stgeom_function_operator_statements(inst)) {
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
  if (there < 0) {
    db_stgeom_drop_xml_operator(inst);
    return QO_DB_IO_ERROR;
  }
  if (there) return 0;
  if (op_run(inst, u"CREATE OR REPLACE OPERATOR vyrxmltotext BINDING(BLOB) RETURN CLOB USING " + inst->admin_schema +
                    u".st_geom_util.vyrxml_to_text_f") == 0)
    op_run(inst, op_grant(inst->admin_schema + u".vyrxmltotext"));
  return 0;
}

int32_t db_stgeom_create_operators(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!op_plain_schema(inst)) return QO_INVALID_PARAM_VALUE;
  for (const char16_t* type : kTypeGrants)
    if (const int32_t rc = op_run(inst, op_grant(inst->admin_schema + u"." + type))) return rc;
  if (const int32_t rc = db_stgeom_create_relation_operators(inst)) return rc;
  if (const int32_t rc = db_stgeom_create_function_operators(inst)) {
    db_stgeom_drop_relation_operators(inst);
    return rc;
  }
  return db_stgeom_create_xml_operator(inst);
}

std::vector<std::u16string> db_stgeom_index_type_statements(DB_INSTANCE* inst) {
  const Text& u = inst->admin_schema;
  const Text g = u + u".ST_GEOMETRY";
  const Text ops = u + u".st_domain_operators.";
  const auto env = [&](const char* args, const char16_t* f) { return op_binding(u, args, 'N', ops + f); };
  return {
      u"CREATE OR REPLACE OPERATOR ST_EnvIntersects BINDING" + env("GNNNN", u"ST_EnvIntersects_Env_f") + u", " +
          env("GG", u"ST_EnvIntersects_Shape_f") + u", " + env("GNNNNV", u"ST_EnvIntersects_Env_Ord_f") + u", " +
          env("GGV", u"ST_EnvIntersects_Shape_Ord_f"),
      op_grant(u + u".ST_EnvIntersects"),
      u"CREATE OR REPLACE INDEXTYPE ST_Spatial_Index FOR " + index_type_operators(g) +
          u" USING st_domain_methods WITH LOCAL RANGE PARTITION",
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
  return op_run_quiet(inst, u"DROP INDEXTYPE " + inst->admin_schema + u".ST_SPATIAL_INDEX FORCE");
}

int32_t db_stgeom_create_index_type(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!op_plain_schema(inst)) return QO_INVALID_PARAM_VALUE;
  db_stgeom_drop_index_type(inst);
  for (const Text& sql : db_stgeom_index_type_statements(inst))
    if (const int32_t rc = op_run(inst, sql)) return rc;
  return 0;
}

std::vector<std::u16string> db_stgeom_aggregate_statements(DB_INSTANCE* inst) {
  const Text& u = inst->admin_schema;
  const Text g = u + u".st_geometry";
  const Text ops = u + u".st_geometry_operators";
  std::vector<Text> out;
  for (const Aggregate& a : kAggregates) {
    const Text t(a.type);
    const Text init = u"STATIC FUNCTION ODCIAggregateInitialize(sctx IN OUT " + t + u") RETURN NUMBER";
    const Text iterate = u"MEMBER FUNCTION ODCIAggregateIterate(self IN OUT " + t + u", value IN " + g +
                         u") RETURN NUMBER";
    const Text terminate = u"MEMBER FUNCTION ODCIAggregateTerminate(self IN " + t + u", returnValue OUT " + g +
                           u", flags IN NUMBER) RETURN NUMBER";
    const Text merge = u"MEMBER FUNCTION ODCIAggregateMerge(self IN OUT " + t + u", ctx2 IN " + t +
                       u") RETURN NUMBER";
    out.push_back(u"CREATE OR REPLACE TYPE " + t + u" AS OBJECT (" + Text(a.state) + u" " + g + u", " + init + u", " +
                  iterate + u", " + terminate + u", " + merge + u")");
    const Text state = u"self." + Text(a.state), other = u"ctx2." + Text(a.state);
    // The hull is taken at the end, so that one row gives its hull too.
    const Text result = a.type == kAggregates[2].type ? u"CASE WHEN " + state + u" IS NULL THEN NULL ELSE " + ops +
                                                            u".st_convexhull_f(" + state + u") END"
                                                      : state;
    out.push_back(u"CREATE OR REPLACE TYPE BODY " + t + u" IS " + init + u" IS BEGIN sctx := " + t +
                  u"(NULL); RETURN ODCIConst.Success; END; " + iterate + u" IS BEGIN IF " + state +
                  u" IS NULL THEN " + state + u" := value; ELSE " + state + u" := " +
                  aggregate_combine(a, ops, state, u"value") + u"; END IF; RETURN ODCIConst.Success; END; " +
                  terminate + u" IS BEGIN returnValue := " + result + u"; RETURN ODCIConst.Success; END; " + merge +
                  u" IS BEGIN IF " + other + u" IS NULL THEN NULL; ELSIF " + state + u" IS NULL THEN " + state +
                  u" := " + other + u"; ELSE " + state + u" := " + aggregate_combine(a, ops, state, other) +
                  u"; END IF; RETURN ODCIConst.Success; END; END;");
  }
  for (const Aggregate& a : kAggregates) {
    out.push_back(u"CREATE OR REPLACE FUNCTION " + Text(a.function) + u" (input " + g + u") return " + g +
                  u" AGGREGATE USING " + a.type + u";");
    out.push_back(op_grant(u + u"." + a.function));
  }
  return out;
}

int32_t db_stgeom_create_aggregates(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!op_plain_schema(inst)) return QO_INVALID_PARAM_VALUE;
  const int32_t there = op_probe(inst, u"select 1 from user_types where type_name = 'STGEOM_AGGR_UNION'");
  if (there < 0) return there;
  if (there) return 0;
  const std::vector<Text> all = db_stgeom_aggregate_statements(inst);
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
  for (const char16_t* t : {u"DB_EV_RENAME_ST_METADATA", u"DB_EV_DROP_ST_METADATA", u"DB_EV_ALTER_ST_METADATA"})
    all.push_back(u"drop trigger " + u + u"." + t);
  for (const Aggregate& a : kAggregates) all.push_back(u"drop type " + Text(a.type));
  for (const Aggregate& a : kAggregates) all.push_back(u"drop function " + Text(a.function));
  all.push_back(u"drop package " + u + u".st_geometry_shapelib_pkg");
  all.push_back(u"DISASSOCIATE STATISTICS FROM TYPES " + u + u".ST_GEOMETRY");
  all.push_back(u"DISASSOCIATE STATISTICS FROM INDEXTYPES " + u + u".st_spatial_index");
  all.push_back(u"DISASSOCIATE STATISTICS FROM PACKAGES " + u + u".st_domain_operators");
  all.push_back(u"DISASSOCIATE STATISTICS FROM PACKAGES " + u + u".st_relation_operators");
  all.push_back(u"DROP INDEXTYPE " + u + u".ST_SPATIAL_INDEX");
  all.push_back(u"DROP PUBLIC SYNONYM ST_EnvIntersects");
  for (const char16_t* op :
       {u"ST_EnvIntersects", u"st_contains", u"st_within", u"st_intersects", u"st_overlaps", u"ST_GeomCollection",
        u"st_touches", u"st_crosses", u"st_orderingequals", u"st_equals", u"st_disjoint", u"st_distance",
        u"st_relate"})
    all.push_back(u"drop operator " + u + u"." + op);
  // The function operators' list, less the three dropped above, and ST_Buffer_Intersects.
  for (const char16_t* op : kFunctionGrants) {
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
    const int32_t rc = db_execute_immediate(inst, sql.c_str(), 0, kExecEndsTransaction);
    if (rc != 0 && first == 0 && !stgeom_object_was_missing(rc)) {
      first = rc;
      first_error = inst->common.xerr;
    }
  }
  inst->common.xerr = first ? first_error : kept;
  return first;
}

}  // namespace vyr::ora
