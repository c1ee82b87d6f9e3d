// Upgrade steps of the ST_Geometry operators: each a probe of the dictionary and, when it
// says the change is missing, the statements that make it. A failing statement is logged
// and the step goes on unless it says otherwise.
#include "layers/ora_stgeom_upgrade.h"

#include <string>

#include "catalog/ora_ddl_names.h"
#include "layers/ora_stgeom_metadata.h"
#include "layers/ora_stgeom_operators.h"
#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using Text = std::u16string;

// The integer of the probe's one row, 0 when there is none; -51 when it cannot run.
int32_t upgrade_probe(DB_INSTANCE* inst, const Text& sql) {
  OraCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc != 0) return rc;
  rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  int32_t value = 0;
  int ind = 0;
  if (rc == 0) rc = c.getInt(1, &ind, &value);
  if (rc != 0) return QO_DB_IO_ERROR;
  return value;
}

int32_t upgrade_run(DB_INSTANCE* inst, const Text& sql) {
  return db_execute_immediate(inst, sql.c_str(), 1, kExecEndsTransaction);
}

Text upgrade_grant(const Text& object) { return u"GRANT EXECUTE ON " + object + u" TO PUBLIC"; }

// An operator moved from the relation package to the geometry operators' one.
void move_to_geometry_operators(DB_INSTANCE* inst, const Text& name) {
  const Text& u = inst->admin_schema;
  upgrade_run(inst, u"drop public synonym " + name);
  upgrade_run(inst, u"drop operator " + u + u"." + name + u" force");
  if (upgrade_run(inst, u"CREATE OR REPLACE OPERATOR " + name + u" BINDING(" + u + u".ST_GEOMETRY," + u +
                            u".ST_GEOMETRY) RETURN NUMBER USING " + u + u".st_geometry_operators." + name + u"_f") == 0)
    upgrade_run(inst, upgrade_grant(u + u"." + name));
}

}  // namespace

int32_t db_stgeom_upgrade_operators(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const Text& u = inst->admin_schema;
  if (u.empty() || db_ddl_name_check(u) != 0 || u.find(u'"') != Text::npos) return QO_INVALID_PARAM_VALUE;
  const Text g = u + u".st_geometry";
  const Text gg = g + u"," + g;
  const Text using_methods = u"alter indextype " + u + u".st_spatial_index using " + u + u".st_domain_methods";
  const Text itype = u"alter indextype " + u + u".st_spatial_index drop ";

  if (upgrade_probe(inst, u"select 1 from user_opbindings where operator_name = 'ST_DISTANCE' and function_name like "
                          u"'%ST_RELATION_OPERATORS%'") == 1) {
    move_to_geometry_operators(inst, u"st_distance");
    if (upgrade_probe(inst, u"select 1 from user_indextype_operators where operator_name = 'ST_DISTANCE'") == 1) {
      upgrade_run(inst, itype + u"st_distance(st_geometry,st_geometry)");
      upgrade_run(inst, itype + u"st_distance(" + gg + u")");
    }
  }
  if (upgrade_probe(inst, u"select 1 from user_opbindings where operator_name = 'ST_DISJOINT' and function_name like "
                          u"'%ST_RELATION_OPERATORS%'") == 1) {
    move_to_geometry_operators(inst, u"st_disjoint");
    upgrade_run(inst, itype + u"st_disjoint(" + gg + u")");
    upgrade_run(inst, itype + u"st_disjoint(st_geometry,st_geometry)");
    upgrade_run(inst, using_methods);
  }
  // ST_Contains is not the index type's.
  if (upgrade_probe(inst, u"select 1 from user_indextype_operators where operator_name = 'ST_CONTAINS'") == 1) {
    const Text st = inst->st_owner.empty() ? u : inst->st_owner;
    if (db_ddl_name_check(st) == 0 && st.find(u'"') == Text::npos)
      upgrade_run(inst, u"alter indextype " + st + u".st_spatial_index drop st_contains(" + st + u".st_geometry," +
                            st + u".st_geometry)");
  }
  // The ordering bindings of ST_EnvIntersects.
  if (upgrade_probe(inst, u"select 1 from user_opbindings where operator_name = 'ST_ENVINTERSECTS' and function_name "
                          u"like '%ST_ENVINTERSECTS_ENV_ORD_F%'") == 0) {
    const Text env = u + u".ST_GEOMETRY,NUMBER,NUMBER,NUMBER,NUMBER,VARCHAR2";
    const Text shape = u + u".ST_GEOMETRY," + u + u".ST_GEOMETRY,VARCHAR2";
    const Text ops = u + u".st_domain_operators.";
    if (upgrade_run(inst, u"ALTER OPERATOR ST_EnvIntersects ADD BINDING (" + env + u") RETURN NUMBER USING " + ops +
                              u"ST_EnvIntersects_Env_Ord_f") == 0 &&
        upgrade_run(inst, u"ALTER OPERATOR ST_EnvIntersects ADD BINDING (" + shape + u") RETURN NUMBER USING " + ops +
                              u"ST_EnvIntersects_Shape_Ord_f") == 0) {
      upgrade_run(inst, u"ALTER indextype st_spatial_index ADD ST_EnvIntersects(" + env + u")");
      upgrade_run(inst, u"ALTER indextype st_spatial_index ADD ST_EnvIntersects(" + shape + u")");
      upgrade_run(inst, using_methods);
      if (upgrade_run(inst, upgrade_grant(u + u".st_spatial_index")) == 0)
        upgrade_run(inst, upgrade_grant(u + u".st_domain_methods"));
    }
  }
  if (upgrade_probe(inst, u"select 1 from user_operators where operator_name = 'ST_BUFFER_INTERSECTS'") == 0 &&
      upgrade_run(inst, u"CREATE OR REPLACE OPERATOR st_buffer_intersects BINDING(" + u + u".ST_GEOMETRY," + u +
                            u".ST_GEOMETRY,NUMBER) RETURN NUMBER USING " + u +
                            u".st_relation_operators.st_buffer_intersects_f") == 0)
    upgrade_run(inst, upgrade_grant(u + u".st_buffer_intersects"));
  if (upgrade_probe(inst, u"select 1 from user_opbindings where operator_name = 'ST_CENTROID' and return_type = "
                          u"'ST_GEOMETRY'") == 0) {
    upgrade_run(inst, u"drop public synonym ST_Centroid");
    upgrade_run(inst, u"drop operator " + u + u".ST_Centroid force");
    if (upgrade_run(inst, u"CREATE OR REPLACE OPERATOR ST_Centroid BINDING(" + u + u".ST_GEOMETRY) RETURN " + u +
                              u".ST_GEOMETRY USING " + u + u".st_geometry_operators.ST_Centroid_f") == 0)
      upgrade_run(inst, upgrade_grant(u + u".ST_Centroid"));
  }
  db_stgeom_create_xml_operator(inst);
  db_stgeom_create_array_types(inst);
  if (upgrade_probe(inst, u"select 1 from user_opbindings where operator_name = 'ST_TRANSFORM' and function_name like "
                          u"'%ST_TRANSFORM_GEOTRANID_F%'") == 0)
    upgrade_run(inst, u"ALTER OPERATOR ST_TRANSFORM ADD BINDING (" + u + u".ST_GEOMETRY,NUMBER,NUMBER) RETURN " + u +
                          u".ST_GEOMETRY USING st_geometry_operators.ST_Transform_geotranid_f");
  for (const char16_t* op : {u"st_overlaps", u"st_intersects", u"st_crosses", u"st_equals", u"st_orderingequals",
                             u"st_touches", u"st_within"})
    upgrade_run(inst, u"ALTER indextype st_spatial_index ADD " + Text(op) + u"(" + gg + u")");
  upgrade_run(inst, u"ALTER indextype st_spatial_index ADD st_relate(" + gg + u",varchar2)");
  upgrade_run(inst, u"ALTER indextype st_spatial_index ADD st_buffer_intersects(" + gg + u",number)");
  upgrade_run(inst, using_methods);
  upgrade_run(inst, upgrade_grant(u + u".st_spatial_index"));
  upgrade_run(inst, upgrade_grant(u + u".st_domain_methods"));

  const Text pkg = u + u".st_geometry_operators.";
  if (upgrade_probe(inst, u"SELECT 1 FROM user_operators WHERE operator_name = 'ST_VERIFY'") == 0 &&
      upgrade_run(inst, u"CREATE OPERATOR ST_Verify BINDING(" + u + u".ST_GEOMETRY) RETURN ST_GEOMETRY USING " + pkg +
                            u"ST_Verify_f") == 0)
    upgrade_run(inst, upgrade_grant(u + u".ST_Verify"));
  if (upgrade_probe(inst, u"SELECT 1 FROM user_operators WHERE operator_name = 'ST_TRANSFORM'") == 0 &&
      upgrade_run(inst, u"CREATE OPERATOR ST_Transform BINDING(" + u + u".ST_GEOMETRY,NUMBER) RETURN ST_GEOMETRY "
                                                                      u"USING " + pkg + u"ST_Transform_f") == 0)
    upgrade_run(inst, upgrade_grant(u + u".ST_Transform"));
  struct Remade {
    const char16_t* name;
    Text binding;
  };
  const Remade remade[] = {
      {u"st_x", u"(" + g + u") RETURN NUMBER USING " + pkg + u"st_x_f"},
      {u"st_y", u"(" + g + u") RETURN NUMBER USING " + pkg + u"st_y_f"},
      {u"st_z", u"(" + g + u") RETURN NUMBER USING vyr.st_geometry_operators.st_z_f"},
      {u"st_m", u"(" + g + u") RETURN NUMBER USING " + pkg + u"st_m_f"},
      {u"ST_NumGeometries", u"(" + g + u") RETURN NUMBER USING " + pkg + u"ST_NumGeometries_f"},
      {u"ST_GeometryN", u"(" + g + u",NUMBER) RETURN " + g + u" USING " + pkg + u"ST_GeometryN_f"},
  };
  for (const Remade& r : remade) {
    upgrade_run(inst, u"drop operator " + u + u"." + r.name + u" FORCE");
    upgrade_run(inst, u"CREATE OPERATOR " + Text(r.name) + u" BINDING" + r.binding);
  }
  for (const Remade& r : remade) upgrade_run(inst, upgrade_grant(u + u"." + r.name));

  if (upgrade_probe(inst, u"SELECT 1 FROM user_operators WHERE operator_name = 'ST_POINTFROMWKB'") == 0)
    for (const char16_t* op : {u"ST_PointFromWkb", u"ST_LineFromWkb", u"ST_PolyFromWkb", u"ST_MPointFromWkb",
                               u"ST_MLineFromWkb", u"ST_MPolyFromWkb"})
      if (upgrade_run(inst, u"CREATE OPERATOR " + Text(op) + u" BINDING(BLOB,NUMBER) RETURN " + u +
                                u".ST_GEOMETRY USING " + pkg + op + u"_f") == 0)
        upgrade_run(inst, upgrade_grant(op));

  for (const char16_t* s : {u"DISASSOCIATE STATISTICS FROM FUNCTIONS ", u"DISASSOCIATE STATISTICS FROM PACKAGES "})
    upgrade_run(inst, s + u + u".st_domain_operators");
  upgrade_run(inst, u"DISASSOCIATE STATISTICS FROM PACKAGES " + u + u".st_relation_operators");
  const Text stats = u" USING " + u + u".st_domain_stats";
  upgrade_run(inst, u"ASSOCIATE STATISTICS WITH TYPES " + u + u".ST_GEOMETRY" + stats);
  upgrade_run(inst, u"ASSOCIATE STATISTICS WITH INDEXTYPES " + u + u".st_spatial_index" + stats);
  upgrade_run(inst, u"ASSOCIATE STATISTICS WITH PACKAGES " + u + u".st_relation_operators" + stats);
  return 0;
}

int32_t db_stgeom_check_objects(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_stgeom_create_event_triggers(inst, false);
  return db_stgeom_create_aggregates(inst);
}

}  // namespace vyr::ora
