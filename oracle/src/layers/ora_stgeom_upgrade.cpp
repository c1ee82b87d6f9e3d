// Upgrade steps of the ST_Geometry operators: each a probe of the dictionary and, when it
// says the change is missing, the statements that make it. A failing statement is logged
// and the step goes on unless it says otherwise.
#include "layers/ora_stgeom_upgrade.h"

#include <string>

#include "catalog/ora_ddl_names.h"
#include "layers/ora_stgeom_metadata.h"
#include "layers/ora_stgeom_operators.h"
#include "statement/ora_cursor.h"
#include "statement/ora_sql_resources.h"
#include "statement/ora_vya.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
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
// The creation's failure; the drops before it may find nothing.
int32_t move_to_geometry_operators(DB_INSTANCE* inst, const Text& name) {
  const Text& u = inst->admin_schema;
  upgrade_run(inst, u"drop public synonym " + name);
  upgrade_run(inst, u"drop operator " + u + u"." + name + u" force");
  const int32_t rc = upgrade_run(inst, db_sql_object_text(inst, vyr::core::narrow(name).c_str()));
  return rc != 0 ? rc : upgrade_run(inst, upgrade_grant(u + u"." + name));
}

// The first failure of the steps whose change was found missing; the steps that always
// run fail harmlessly on a current schema (an existing binding) and are not counted.
struct UpgradeTally {
  int32_t first = 0;
  int32_t note(int32_t rc) {
    if (rc < 0 && first == 0) first = rc;
    return rc;
  }
  // The probe's answer, its failure counted.
  int32_t probe(DB_INSTANCE* inst, const Text& sql) { return note(upgrade_probe(inst, sql)); }
  int32_t run(DB_INSTANCE* inst, const Text& sql) { return note(upgrade_run(inst, sql)); }
};

}  // namespace

int32_t db_stgeom_upgrade_types(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  if (!(inst->st_flags & kInstallStgeomUpgrade)) return 0;
  const Text& u = inst->admin_schema;
  if (u.empty() || db_ddl_name_check(u) != 0 || u.find(u'"') != Text::npos) return QO_INVALID_PARAM_VALUE;
  UpgradeTally t;
  const Text g = u + u".st_geometry";
  const Text methods = u"ALTER TYPE " + u + u".st_domain_methods ";
  const Text stats = u"ALTER TYPE " + u + u".st_domain_stats ";
  const Text geometry = u"ALTER TYPE " + g + u" ";
  const Text env = u"env sys.odcienv) RETURN NUMBER";
  const Text start = u"STATIC FUNCTION odciindexstart(sctx IN OUT ";
  const Text scan = u", ia sys.odciindexinfo, op sys.odcipredinfo, qi sys.odciqueryinfo, strt number, stop number, ";
  const Text cascade = u" CASCADE";
  // The cost and selectivity functions of the index type over two shapes, with the
  // arguments given before the environment.
  const auto stat_functions = [&](const Text& shape, const Text& extra) {
    return std::vector<Text>{
        u"STATIC FUNCTION odcistatsselectivity(pred sys.odcipredinfo, sel OUT number, args sys.odciargdesclist, strt "
        u"number, stop number, shape1 " + shape + u", shape2 " + shape + extra + env,
        u"STATIC FUNCTION odcistatsindexcost(ia sys.odciindexinfo, sel number, cost OUT sys.odcicost, qi "
        u"sys.odciqueryinfo, pred sys.odcipredinfo, args sys.odciargdesclist, strt number, stop number, shape " +
            shape + extra + env,
        u"STATIC FUNCTION odcistatsfunctioncost(func sys.odcifuncinfo, cost OUT sys.odcicost, args "
        u"sys.odciargdesclist, shape1 " + shape + u", shape2 " + shape + extra + env};
  };

  // T1: truncation of the index, the length of a shape, the statistics' delete.
  if (t.probe(inst, u"SELECT 1 FROM user_type_methods WHERE type_name = 'ST_DOMAIN_METHODS' AND method_name = "
                    u"'ODCIINDEXTRUNCATE'") == 0) {
    t.run(inst, methods + u"ADD STATIC FUNCTION odciindextruncate(ia sys.odciindexinfo, " + env + cascade);
    t.run(inst, geometry + u"ADD MEMBER FUNCTION st_length RETURN NUMBER" + cascade);
    t.run(inst, stats + u"DROP STATIC FUNCTION odcistatsdelete(col sys.odcicolinfo, " + env + cascade);
    t.run(inst, stats + u"DROP STATIC FUNCTION odcistatsdelete(ia sys.odciindexinfo, " + env + cascade);
    t.run(inst, stats + u"ADD STATIC FUNCTION odcistatsdelete(col sys.odcicolinfo, ia sys.odciindexinfo, rawstats "
                        u"OUT raw, " + env + cascade);
    t.run(inst, stats + u"ADD STATIC FUNCTION odcistatsdelete(ia sys.odciindexinfo, rawstats OUT raw, " + env + cascade);
  }
  // T2: the index statistics' columns and functions, the query context's attributes.
  const int32_t selectivity = t.probe(inst, u"SELECT count(*) FROM user_type_methods WHERE type_name = "
                                            u"'ST_DOMAIN_STATS' AND method_name = 'ODCISTATSSELECTIVITY'");
  if (selectivity >= 0 && selectivity != 3) {
    t.run(inst, db_sql_object_text(inst, "st_funcs_array"));
    // Executing the type is all PUBLIC needs.
    t.run(inst, u"GRANT EXECUTE ON " + u + u".st_funcs_array TO PUBLIC");
    for (const char16_t* column :
         {u"index_name NVARCHAR2(30)", u"uniqueness VARCHAR2(9)", u"distinct_keys NUMBER", u"blevel NUMBER",
          u"leaf_blocks NUMBER", u"clustering_factor NUMBER", u"density NUMBER", u"num_rows NUMBER",
          u"num_nulls NUMBER", u"sample_size NUMBER", u"last_analyzed DATE", u"user_stats VARCHAR2(3)",
          u"st_funcs st_funcs_array"})
      t.run(inst, u"ALTER TABLE " + u + u".st_geometry_index ADD (" + column + u" DEFAULT NULL)");
    t.run(inst, u"ALTER TABLE " + u + u".st_geometry_index ADD CONSTRAINT st_geom_idx_uk2 UNIQUE "
                                      u"(owner,table_name,column_name)");
    t.run(inst, u"DROP VIEW USER_ST_GEOM_INDEX_V");
    for (const Text& sql : db_stgeom_metadata_statements(inst, nullptr))
      if (sql.rfind(u"CREATE OR REPLACE VIEW USER_ST_GEOM_INDEX_V ", 0) == 0) t.run(inst, sql);
    t.run(inst, stats + u"DROP STATIC FUNCTION odcistatsdelete(col sys.odcicolinfo, rawstats OUT raw, " + env +
                    cascade);
    t.run(inst, stats + u"ADD STATIC FUNCTION odcistatsdelete(col sys.odcicolinfo, ia sys.odciindexinfo, rawstats "
                        u"OUT raw, " + env + cascade);
    for (const Text& extra : {Text(u", "), Text(u", matrix VARCHAR2, ")})
      for (const Text& f : stat_functions(g, extra)) t.run(inst, stats + u"ADD " + f + cascade);
    for (const Text& a : {Text(u"cur_own varchar2(30)"), Text(u"cur_tab varchar2(30)"), Text(u"cur_col varchar2(30)"),
                          u"cur_geom " + g, Text(u"cur_op varchar2(30)"), Text(u"cur_mat varchar2(9)")})
      t.run(inst, methods + u"ADD ATTRIBUTE " + a + cascade);
    t.run(inst, methods + u"DROP " + start + u + u".st_domain_methods" + scan + u"srch_shape " + g + u", " + env);
    t.run(inst, methods + u"DROP " + start + u + u".st_domain_methods" + scan + u"srch_shape st_geometry, " +
                    env);
    t.run(inst, methods + u"ADD " + start + u + u".st_domain_methods" + scan + u"srch_shape " + g + u", " + env);
    t.run(inst, methods + u"ADD " + start + u + u".st_domain_methods" + scan + u"srch_shape " + g +
                    u", matrix varchar2, " + env);
  }
  // T3: the index methods' context and values named with their owner.
  if (t.probe(inst, u"select count(*) from user_type_versions where type_name = 'ST_DOMAIN_METHODS' and text like "
                    u"'%static Function odciindexstart(sctx IN Out st_domain_methods%'") > 0) {
    const auto six = [&](const Text& context, const Text& value) {
      return std::vector<Text>{
          start + context + scan + u"minx number, miny number, maxx number, maxy number, " + env,
          start + context + scan + u"srch_shape " + value + u", " + env,
          start + context + scan + u"srch_shape " + value + u", matrix varchar2, " + env,
          u"STATIC FUNCTION odciindexinsert(ia sys.odciindexinfo, rid varchar2, newval " + value + u", " + env,
          u"STATIC FUNCTION odciindexdelete(ia sys.odciindexinfo, rid varchar2, oldval " + value + u", " + env,
          u"STATIC FUNCTION odciindexupdate(ia sys.odciindexinfo, rid varchar2, oldval " + value + u", newval " +
              value + u", " + env};
    };
    for (const Text& f : six(u"st_domain_methods", u"st_geometry")) t.run(inst, methods + u"DROP " + f + cascade);
    for (const Text& f : six(u"VYR.st_domain_methods", g)) t.run(inst, methods + u"ADD " + f + cascade);
  }
  // T4: the window search with an ordering.
  if (t.probe(inst, u"select 1 from user_type_versions where type_name = 'ST_DOMAIN_METHODS' and text like "
                    u"'%orderby%'") == 0)
    t.run(inst, methods + u"ADD " + start + u + u".st_domain_methods" + scan +
                    u"minx number, miny number, maxx number, maxy number, orderby varchar2, " + env);
  // T5: the shape searches of an older context go.
  if (t.probe(inst, u"select count(*) from user_type_methods where type_name = 'ST_DOMAIN_METHODS' and method_name = "
                    u"'ODCIINDEXSTART' ") > 5) {
    t.run(inst, methods + u"DROP " + start + u + u".st_domain_methods" + scan + u"srch_shape " + g + u", " + env);
    t.run(inst, methods + u"DROP " + start + u + u".st_domain_methods" + scan + u"srch_shape " + g +
                    u", matrix varchar2, " + env);
  }
  // T6: the distance search.
  if (t.probe(inst, u"select 1 from user_type_attrs where attr_name = 'CUR_DIST'") == 0) {
    t.run(inst, methods + u"ADD ATTRIBUTE cur_dist number" + cascade);
    t.run(inst, methods + u"ADD " + start + u"VYR.st_domain_methods" + scan +
                    u"srch_shape VYR.st_geometry, distance number, " + env + cascade);
    for (const Text& f : stat_functions(u"VYR.st_geometry", u", distance number, "))
      t.run(inst, stats + u"ADD " + f + cascade);
  }
  // T7: the collection types of array binds.
  t.note(db_stgeom_create_array_types(inst));
  // T8-T10, always: constructors with an integer srid, the point constructor, the map
  // function. A current schema refuses them harmlessly.
  const Text centre = u"center_x number, center_y number, center_z number, center_m number, ";
  const Text shapes[] = {u"semiMajorAxis number, semiMinorAxis number, angle number, ", u"radius number, ",
                         u"startAngle number, endAngle number, outerRadius number, innerRadius number, "};
  const Text result = u") Return self AS result deterministic cascade";
  for (const Text& s : shapes) {
    upgrade_run(inst, geometry + u"DROP CONSTRUCTOR FUNCTION st_geometry(" + centre + s + u"numpts number, srid number" +
                          result);
    upgrade_run(inst, geometry + u"ADD CONSTRUCTOR FUNCTION st_geometry(" + centre + s + u"numpts number, srid integer" +
                          result);
  }
  upgrade_run(inst, geometry + u"ADD CONSTRUCTOR FUNCTION st_geometry(x number, y number, z number, m number, srid "
                               u"integer" + result);
  upgrade_run(inst, geometry + u"ADD MAP MEMBER FUNCTION st_map RETURN varchar2 cascade");
  upgrade_run(inst, u"grant execute on st_map to public");
  // T11: the partition index and the extent of an index.
  if (t.probe(inst, u"select 1 from all_objects where object_name = 'ST_PARTITION_INDEX' and owner = 'VYR'") == 0) {
    for (const char16_t* sql :
         {u"DROP TRIGGER db_ev_drop_st_metadata", u"DROP TRIGGER db_ev_alter_st_metadata",
          u"DROP TRIGGER db_ev_rename_st_metadata", u"ALTER TABLE st_geometry_index DROP CONSTRAINT st_geom_idx_fk1",
          u"ALTER TABLE st_geometry_columns DROP CONSTRAINT geom_cols_pk",
          u"ALTER TABLE st_geometry_columns ADD CONSTRAINT geom_cols_pk PRIMARY KEY (owner,table_name,column_name) "
          u"USING INDEX",
          u"ALTER TABLE st_geometry_index ADD CONSTRAINT st_geom_idx_fk1 FOREIGN KEY (owner,table_name,column_name) "
          u"REFERENCES ST_GEOMETRY_COLUMNS (owner,table_name,column_name) ON DELETE CASCADE"})
      upgrade_run(inst, sql);
    for (const Text& sql : db_stgeom_metadata_statements(inst, nullptr))
      if (sql.rfind(u"CREATE TABLE ST_PARTITION_INDEX ", 0) == 0 || sql.find(u".ST_PARTITION_INDEX TO PUBLIC") != Text::npos)
        upgrade_run(inst, sql);
    upgrade_run(inst, u"alter table vyr.st_geometry_index add (minx number,miny number,maxx number,maxy number)");
    for (const char16_t* a : {u"grid1", u"grid2", u"grid3"})
      upgrade_run(inst, methods + u"ADD ATTRIBUTE " + a + u" number" + cascade);
    t.note(db_stgeom_create_event_triggers(inst, true));
  }
  // T12: the grid attributes leave the index methods' context again (T11 adds them).
  if (t.probe(inst, u"select 1 from all_type_attrs where attr_name = 'GRID1'") == 1) {
    for (const char16_t* a : {u"grid1", u"grid2", u"grid3"})
      t.run(inst, u"alter type VYR.st_domain_methods drop attribute " + Text(a) + cascade);
    t.run(inst, methods + u"ADD ATTRIBUTE curs_sel_cnt varchar2(9)" + cascade);
    t.run(inst, methods + u"DROP MEMBER FUNCTION odciindexfetch(nrows number, rids OUT sys.odciridlist, " + env +
                    cascade);
    t.run(inst, methods + u"ADD MEMBER FUNCTION odciindexfetch(self IN OUT VYR.st_domain_methods, nrows number, rids "
                          u"OUT sys.odciridlist, " + env + cascade);
  }
  return t.first;
}

int32_t db_stgeom_upgrade_operators(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const Text& u = inst->admin_schema;
  if (u.empty() || db_ddl_name_check(u) != 0 || u.find(u'"') != Text::npos) return QO_INVALID_PARAM_VALUE;
  const Text g = u + u".st_geometry";
  const Text gg = g + u"," + g;
  const Text using_methods = u"alter indextype " + u + u".st_spatial_index using " + u + u".st_domain_methods";
  const Text itype = u"alter indextype " + u + u".st_spatial_index drop ";
  UpgradeTally t;

  if (t.probe(inst, u"select 1 from user_opbindings where operator_name = 'ST_DISTANCE' and function_name like "
                          u"'%ST_RELATION_OPERATORS%'") == 1) {
    t.note(move_to_geometry_operators(inst, u"st_distance"));
    if (t.probe(inst, u"select 1 from user_indextype_operators where operator_name = 'ST_DISTANCE'") == 1) {
      t.run(inst, itype + u"st_distance(st_geometry,st_geometry)");
      t.run(inst, itype + u"st_distance(" + gg + u")");
    }
  }
  if (t.probe(inst, u"select 1 from user_opbindings where operator_name = 'ST_DISJOINT' and function_name like "
                          u"'%ST_RELATION_OPERATORS%'") == 1) {
    t.note(move_to_geometry_operators(inst, u"st_disjoint"));
    t.run(inst, itype + u"st_disjoint(" + gg + u")");
    t.run(inst, itype + u"st_disjoint(st_geometry,st_geometry)");
    t.run(inst, using_methods);
  }
  // ST_Contains is not the index type's.
  t.note(db_stgeom_drop_contains_binding(inst));
  // The ordering bindings of ST_EnvIntersects.
  if (t.probe(inst, u"select 1 from user_opbindings where operator_name = 'ST_ENVINTERSECTS' and function_name "
                          u"like '%ST_ENVINTERSECTS_ENV_ORD_F%'") == 0) {
    const Text env = u + u".ST_GEOMETRY,NUMBER,NUMBER,NUMBER,NUMBER,VARCHAR2";
    const Text shape = u + u".ST_GEOMETRY," + u + u".ST_GEOMETRY,VARCHAR2";
    const Text ops = u + u".st_domain_operators.";
    if (t.run(inst, u"ALTER OPERATOR ST_EnvIntersects ADD BINDING (" + env + u") RETURN NUMBER USING " + ops +
                              u"ST_EnvIntersects_Env_Ord_f") == 0 &&
        t.run(inst, u"ALTER OPERATOR ST_EnvIntersects ADD BINDING (" + shape + u") RETURN NUMBER USING " + ops +
                              u"ST_EnvIntersects_Shape_Ord_f") == 0) {
      t.run(inst, u"ALTER indextype st_spatial_index ADD ST_EnvIntersects(" + env + u")");
      t.run(inst, u"ALTER indextype st_spatial_index ADD ST_EnvIntersects(" + shape + u")");
      t.run(inst, using_methods);
      if (t.run(inst, upgrade_grant(u + u".st_spatial_index")) == 0)
        t.run(inst, upgrade_grant(u + u".st_domain_methods"));
    }
  }
  if (t.probe(inst, u"select 1 from user_operators where operator_name = 'ST_BUFFER_INTERSECTS'") == 0 &&
      t.run(inst, db_sql_object_text(inst, "st_buffer_intersects")) == 0)
    t.run(inst, upgrade_grant(u + u".st_buffer_intersects"));
  if (t.probe(inst, u"select 1 from user_opbindings where operator_name = 'ST_CENTROID' and return_type = "
                          u"'ST_GEOMETRY'") == 0) {
    t.run(inst, u"drop public synonym ST_Centroid");
    t.run(inst, u"drop operator " + u + u".ST_Centroid force");
    if (t.run(inst, db_sql_object_text(inst, "ST_Centroid")) == 0)
      t.run(inst, upgrade_grant(u + u".ST_Centroid"));
  }
  t.note(db_stgeom_create_xml_operator(inst));
  t.note(db_stgeom_create_array_types(inst));
  if (t.probe(inst, u"select 1 from user_opbindings where operator_name = 'ST_TRANSFORM' and function_name like "
                          u"'%ST_TRANSFORM_GEOTRANID_F%'") == 0)
    t.run(inst, u"ALTER OPERATOR ST_TRANSFORM ADD BINDING (" + u + u".ST_GEOMETRY,NUMBER,NUMBER) RETURN " + u +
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
  if (t.probe(inst, u"SELECT 1 FROM user_operators WHERE operator_name = 'ST_VERIFY'") == 0 &&
      t.run(inst, u"CREATE OPERATOR ST_Verify BINDING(" + u + u".ST_GEOMETRY) RETURN ST_GEOMETRY USING " + pkg +
                            u"ST_Verify_f") == 0)
    upgrade_run(inst, upgrade_grant(u + u".ST_Verify"));
  if (t.probe(inst, u"SELECT 1 FROM user_operators WHERE operator_name = 'ST_TRANSFORM'") == 0 &&
      t.run(inst, u"CREATE OPERATOR ST_Transform BINDING(" + u + u".ST_GEOMETRY,NUMBER) RETURN ST_GEOMETRY "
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

  if (t.probe(inst, u"SELECT 1 FROM user_operators WHERE operator_name = 'ST_POINTFROMWKB'") == 0)
    for (const char16_t* op : {u"ST_PointFromWkb", u"ST_LineFromWkb", u"ST_PolyFromWkb", u"ST_MPointFromWkb",
                               u"ST_MLineFromWkb", u"ST_MPolyFromWkb"})
      if (t.run(inst, u"CREATE OPERATOR " + Text(op) + u" BINDING(BLOB,NUMBER) RETURN " + u +
                                u".ST_GEOMETRY USING " + pkg + op + u"_f") == 0)
        upgrade_run(inst, upgrade_grant(op));

  // (The srid 0 reference, which comes next, is the caller's: it is made one layer up.)
  // A rename trigger of an older release is replaced by the current one, which reads the
  // renamed table's rows by its old name.
  if (inst->dbms_release <= 0 || inst->dbms_release >= 13) {
    const int32_t rename = t.probe(inst, u"SELECT 1 FROM user_triggers WHERE trigger_name = 'DB_EV_RENAME_ST_METADATA'");
    if (rename == 1) t.note(db_stgeom_create_rename_trigger(inst));
  }

  for (const char16_t* s : {u"DISASSOCIATE STATISTICS FROM FUNCTIONS ", u"DISASSOCIATE STATISTICS FROM PACKAGES "})
    upgrade_run(inst, s + u + u".st_domain_operators");
  upgrade_run(inst, u"DISASSOCIATE STATISTICS FROM PACKAGES " + u + u".st_relation_operators");
  const Text stats = u" USING " + u + u".st_domain_stats";
  upgrade_run(inst, u"ASSOCIATE STATISTICS WITH TYPES " + u + u".ST_GEOMETRY" + stats);
  upgrade_run(inst, u"ASSOCIATE STATISTICS WITH INDEXTYPES " + u + u".st_spatial_index" + stats);
  upgrade_run(inst, u"ASSOCIATE STATISTICS WITH PACKAGES " + u + u".st_relation_operators" + stats);
  return t.first;
}

int32_t db_stgeom_drop_contains_binding(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  const int32_t there =
      upgrade_probe(inst, u"select 1 from user_indextype_operators where operator_name = 'ST_CONTAINS'");
  if (there != 1) return there < 0 ? there : 0;
  const Text st = inst->st_owner.empty() ? inst->admin_schema : inst->st_owner;
  if (st.empty() || db_ddl_name_check(st) != 0 || st.find(u'"') != Text::npos) return QO_INVALID_PARAM_VALUE;
  return upgrade_run(inst, u"alter indextype " + st + u".st_spatial_index drop st_contains(" + st + u".st_geometry," +
                               st + u".st_geometry)");
}

int32_t db_stgeom_check_objects(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_stgeom_create_event_triggers(inst, false);
  return db_stgeom_create_aggregates(inst);
}

}  // namespace vyr::ora
