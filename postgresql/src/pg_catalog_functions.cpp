// Generators of the catalogue function groups: layers and geometry columns, spatial
// references, coordinate systems (with their trigger), versions, raster columns,
// locators, DBTUNE and XML. Each body is a resource file named after its function;
// table names and the admin role are written in when it is installed.
#include "pg_catalog_functions.h"

#include <string>

#include "pg_install.h"
#include "pg_systab_util.h"

namespace vyr::pg {
namespace {

// One row per installed function. The arrays below leave out old_params unless the signature has
// changed, and the default then makes it null.
struct FunctionDef {
  const char* name;     // also the resource file's name, in lower case
  const char* params;   // may hold {{TABLE}} placeholders for %TYPE anchors
  const char* returns;
  bool geocol_only;     // not created in PostGIS-only mode
  const char* old_params = nullptr;  // an older signature dropped first
};

// The search resumes after the inserted text, so a value that contains its own key is not expanded
// again. The key must not be empty, because an empty string is found at every position and the
// loop would keep inserting.
std::string substitute(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// Drops the text between the "-- geocol:begin" and "-- geocol:end" lines, or only those
// marker lines when the instance keeps its own GEOMETRY_COLUMNS.
std::string geocol_sections(std::string s, bool keep) {
  // The markers include their line feed, so a marker line with a trailing blank or a CR before the
  // LF is not recognised and stays in the text.
  const std::string b = "-- geocol:begin\n", e = "-- geocol:end\n";
  // Both branches close the gap at p, so the next search starts at p itself and also finds a
  // section that follows directly.
  for (size_t p = s.find(b); p != std::string::npos; p = s.find(b, p)) {
    size_t q = s.find(e, p);
    // A begin marker with no end after it stops the loop and leaves the rest of the text as it
    // was.
    if (q == std::string::npos) break;
    if (keep) {
      // The end marker lies behind the begin marker, so it goes first; erasing at p first would
      // shift the text and make q point to the wrong place.
      s.erase(q, e.size());
      s.erase(p, b.size());
    } else {
      // The length runs from the start of the begin marker through the end marker: with p = 100, q
      // = 150 and a 14-character end marker, 64 characters go.
      s.erase(p, q + e.size() - p);
    }
  }
  return s;
}

// Folds only ASCII A to Z, so resource names come out the same under every locale.
std::string lower(const char* s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

}  // namespace

// Writes the instance's table names, check-function names and admin role into a parameter list or
// function body. Text without placeholders comes back unchanged, and a key that is not in the list
// stays in the text as it is, so a new placeholder needs a row here.
std::string db_catalog_fill(DB_INSTANCE* inst, const std::string& text) {
  std::string s = text;
  const struct {
    const char* key;
    std::string value;
  } subs[] = {
      {"{{LAYERS}}", db_systab_name(inst, "vyr_layers")},
      {"{{GEOCOL}}", db_systab_name(inst, "vyr_geometry_columns")},
      {"{{SREF}}", db_srid_table_name()},
      {"{{CSYS}}", db_systab_name(inst, "vyr_coordinate_systems")},
      {"{{RASCOL}}", db_systab_name(inst, "vyr_raster_columns")},
      {"{{VERSIONS}}", db_systab_name(inst, "vyr_versions")},
      {"{{LOCATORS}}", db_systab_name(inst, "vyr_locators")},
      {"{{DBTUNE}}", db_systab_name(inst, "vyr_dbtune")},
      {"{{XMLINDEXES}}", db_systab_name(inst, "vyr_xml_indexes")},
      {"{{XMLTAGS}}", db_systab_name(inst, "vyr_xml_index_tags")},
      {"{{XMLCOLUMNS}}", db_systab_name(inst, "vyr_xml_columns")},
      {"{{LAYER_CHECK}}", db_systab_name(inst, "VYR_layer_user_can_modify")},
      {"{{RASCOL_CHECK}}", db_systab_name(inst, "VYR_rascol_user_can_modify")},
      {"{{LOCATOR_CHECK}}", db_systab_name(inst, "VYR_locator_user_can_modify")},
      {"{{ADMIN}}", db_admin_schema(inst)},
  };
  // Each pass scans the whole text, including what earlier passes inserted. A value must therefore
  // not contain a key that stands further down the list.
  for (const auto& sub : subs) s = substitute(s, sub.key, sub.value);
  return s;
}

namespace {

// Installs the rows in array order and stops at the first failure, returning its code. Functions
// installed before that point are not removed here. A missing resource gives -1008 before anything
// is run for that row.
int install_defs(DB_INSTANCE* inst, const FunctionDef* defs, size_t n) {
  bool geocol = !inst->postgis_only;
  for (size_t i = 0; i < n; ++i) {
    const FunctionDef& d = defs[i];
    // Skipped rows count as success, so in PostGIS-only mode the group still returns 0 without
    // them.
    if (d.geocol_only && !geocol) continue;
    const char* body = db_sql_resource(lower(d.name).c_str());
    if (!body) return -1008;
    // PostgreSQL tells functions apart by name and argument types, so a version taking FLOAT is a
    // separate overload and not the same function as the NUMERIC one. The result of the drop is
    // ignored, as a database may never have had the old signature. old_params is used as written,
    // without placeholders being filled.
    if (d.old_params)
      db_sql_run(inst, "DROP FUNCTION " + db_systab_name(inst, d.name) + "(" + d.old_params + ")", 0, 2);
    std::string params = db_catalog_fill(inst, d.params);
    // The parameter list and the body both get their names filled in, while the return type is
    // passed on as written and so cannot hold a placeholder.
    int rc = db_install_function(inst, d.name, params.c_str(), d.returns,
                                 db_catalog_fill(inst, geocol_sections(body, geocol)));
    if (rc != 0) return rc;
  }
  return 0;
}

// Joins string literals, so col must be a literal: SREF_ANCHOR("srid") becomes
// "{{SREF}}.srid%TYPE". PostgreSQL resolves %TYPE when the function is created, so the table has
// to exist by then, and a later change of the column type does not reach the function until it is
// installed again.
#define SREF_ANCHOR(col) "{{SREF}}." col "%TYPE"

// The three geocol rows are left out in PostGIS-only mode, which leaves nine of the twelve
// functions. PostgreSQL ignores the length in an argument type such as VARCHAR(32), so these
// lengths do not limit what a caller can pass. When argument types in a row change, the former
// list belongs in old_params, as in the three rows that went from FLOAT to NUMERIC.
const FunctionDef kLayerFunctions[] = {
    {"VYR_layer_user_can_modify", "i_layer_id  INTEGER", "BOOLEAN", false},
    {"VYR_layer_def_delete", "old_layer_id INTEGER", "INTEGER", false},
    {"VYR_geocol_def_delete",
     "i_fTableCatalogVal VARCHAR(32), i_fTableSchemaVal VARCHAR(32), i_fTableNameVal VARCHAR, "
     "i_fGeometryColumnVal VARCHAR(32)",
     "INTEGER", true},
    {"VYR_layer_def_insert",
     "layer_idVAR INTEGER, descriptionVAR VARCHAR(65), database_nameVAR VARCHAR(32), table_nameVAR VARCHAR(160), "
     "ownerVAR VARCHAR(32), schemaVAR VARCHAR(32), spatial_columnVAR VARCHAR(128), eflagsVAR INTEGER, "
     "layer_maskVAR INTEGER, gsize1VAR FLOAT, gsize2VAR FLOAT, gsize3VAR FLOAT, minxVAR FLOAT, minyVAR FLOAT, "
     "maxxVAR FLOAT, maxyVAR FLOAT, minzVAR FLOAT, maxzVAR FLOAT, minmVAR FLOAT, maxmVAR FLOAT, cdateVAR INTEGER, "
     "layer_configVAR VARCHAR(32), optimal_array_sizeVAR INTEGER, stats_dateVAR INTEGER, minimum_idVAR INTEGER, "
     "sridVAR INTEGER, base_layer_idVAR INTEGER, secondarySridVAR INTEGER",
     "INTEGER", false},
    {"VYR_geocol_def_insert",
     "f_table_catalogVAR VARCHAR(32), f_table_ownerVAR VARCHAR(32), f_table_schemaVAR VARCHAR(32), "
     "f_table_nameVAR VARCHAR(32), f_geometry_columnVAR VARCHAR(32), g_storage_typeVAR INTEGER, "
     "g_geometry_typeVAR INTEGER, g_propertiesVAR INTEGER, g_coord_dimensionVAR INTEGER, max_pprVAR INTEGER, "
     "sridVAR INTEGER",
     "INTEGER", true},
    {"VYR_layer_def_update",
     "i_layer_id INTEGER, i_description VARCHAR(65), i_gsize1 FLOAT, i_gsize2 FLOAT, i_gsize3 FLOAT, i_minx FLOAT, "
     "i_miny FLOAT, i_maxx FLOAT, i_maxy FLOAT, i_eflags INTEGER, i_layer_mask INTEGER, i_layer_config VARCHAR(32), "
     "i_optimal_array_size INTEGER, i_stats_date INTEGER, i_minimum_id INTEGER, i_minz FLOAT, i_minm FLOAT, "
     "i_maxz FLOAT, i_maxm FLOAT, i_geometry_type INTEGER",
     "INTEGER", false},
    {"VYR_geocol_def_update",
     "l_layer_id INTEGER, l_srtext VARCHAR(1024), l_xycluster_tol NUMERIC, l_zcluster_tol NUMERIC, "
     "l_mcluster_tol NUMERIC",
     "INTEGER", true,
     "l_layer_id INTEGER, l_srtext VARCHAR(1024), l_xycluster_tol FLOAT, l_zcluster_tol FLOAT, "
     "l_mcluster_tol FLOAT"},
    {"VYR_srid_def_update",
     "l_layer_id INTEGER, l_srtext VARCHAR(1024), i_xycluster_tol NUMERIC, i_zcluster_tol NUMERIC, "
     "i_mcluster_tol NUMERIC",
     "INTEGER", false,
     "l_layer_id INTEGER, l_srtext VARCHAR(1024), i_xycluster_tol FLOAT, i_zcluster_tol FLOAT, "
     "i_mcluster_tol FLOAT"},
    {"VYR_layer_def_change_table_name", "new_table_name VARCHAR(128), i_layer_id INTEGER", "INTEGER", false},
    {"VYR_srid_def_insert",
     "i_srid INTEGER, i_falsex NUMERIC, i_falsey NUMERIC, i_xyunits NUMERIC, i_falsez NUMERIC, i_zunits NUMERIC, "
     "i_falsem NUMERIC, i_munits NUMERIC, i_srtext VARCHAR(1024), i_object_flags INTEGER, i_xycluster_tol NUMERIC, "
     "i_zcluster_tol NUMERIC, i_mcluster_tol NUMERIC",
     "INTEGER", false,
     "i_srid INTEGER, i_falsex FLOAT, i_falsey FLOAT, i_xyunits FLOAT, i_falsez FLOAT, i_zunits FLOAT, "
     "i_falsem FLOAT, i_munits FLOAT, i_srtext VARCHAR(1024), i_object_flags INTEGER, i_xycluster_tol FLOAT, "
     "i_zcluster_tol FLOAT, i_mcluster_tol FLOAT"},
    {"VYR_layer_srid_update", "new_srid INTEGER, l_layer_id INTEGER", "INTEGER", false},
    {"VYR_layer_def_envelope_update",
     "new_minx FLOAT, new_miny FLOAT, new_maxx FLOAT, new_maxy FLOAT, new_minz FLOAT, new_maxz FLOAT, "
     "new_minm FLOAT, new_maxm FLOAT, i_layer_id INTEGER",
     "INTEGER", false},
};

// Insert and update both take sixteen arguments and differ only in the twelfth, which is cs_id for
// the insert and org_coordsys_id for the update. The upper-case SRID of the delete is the same
// column, since unquoted names are folded to lower case.
const FunctionDef kSrefFunctions[] = {
    {"VYR_sref_def_delete", "i_sref_id " SREF_ANCHOR("SRID"), "INTEGER", false},
    {"VYR_sref_def_insert",
     "i_srid " SREF_ANCHOR("srid")
     ", i_falsex " SREF_ANCHOR("falsex")
     ", i_falsey " SREF_ANCHOR("falsey")
     ", i_xyunits " SREF_ANCHOR("xyunits")
     ", i_falsez " SREF_ANCHOR("falsez")
     ", i_zunits " SREF_ANCHOR("zunits")
     ", i_falsem " SREF_ANCHOR("falsem")
     ", i_munits " SREF_ANCHOR("munits")
     ", i_srtext " SREF_ANCHOR("srtext")
     ", i_description " SREF_ANCHOR("description")
     ", i_organization " SREF_ANCHOR("organization")
     ", i_cs_id " SREF_ANCHOR("cs_id")
     ", i_object_flags " SREF_ANCHOR("object_flags")
     ", i_xycluster_tol " SREF_ANCHOR("xycluster_tol")
     ", i_zcluster_tol " SREF_ANCHOR("zcluster_tol")
     ", i_mcluster_tol " SREF_ANCHOR("mcluster_tol"),
     "INTEGER", false},
    {"VYR_sref_def_update",
     "i_srid " SREF_ANCHOR("srid")
     ", i_falsex " SREF_ANCHOR("falsex")
     ", i_falsey " SREF_ANCHOR("falsey")
     ", i_xyunits " SREF_ANCHOR("xyunits")
     ", i_falsez " SREF_ANCHOR("falsez")
     ", i_zunits " SREF_ANCHOR("zunits")
     ", i_falsem " SREF_ANCHOR("falsem")
     ", i_munits " SREF_ANCHOR("munits")
     ", i_srtext " SREF_ANCHOR("srtext")
     ", i_description " SREF_ANCHOR("description")
     ", i_organization " SREF_ANCHOR("organization")
     ", i_org_coordsys_id " SREF_ANCHOR("org_coordsys_id")
     ", i_object_flags " SREF_ANCHOR("object_flags")
     ", i_xycluster_tol " SREF_ANCHOR("xycluster_tol")
     ", i_zcluster_tol " SREF_ANCHOR("zcluster_tol")
     ", i_mcluster_tol " SREF_ANCHOR("mcluster_tol"),
     "INTEGER", false},
};

// The trigger function of this table is not listed, because it needs a cascading drop first and
// its trigger built again afterwards; db_create_coord_sys_functions does both.
const FunctionDef kCoordSysFunctions[] = {
    {"VYR_coord_sys_def_insert",
     "i_id {{CSYS}}.id%TYPE, i_name {{CSYS}}.name%TYPE, i_organization {{CSYS}}.organization%TYPE, "
     "i_definition {{CSYS}}.definition%TYPE, i_description {{CSYS}}.description%TYPE",
     "INTEGER", false},
};

// Argument order differs within the group: the delete takes the schema before the name, the others
// take the name first. Both are VARCHAR, so the server does not notice when a caller swaps them.
const FunctionDef kVersionFunctions[] = {
    {"VYR_versions_def_delete", "schemaVal VARCHAR(32), nameVal VARCHAR(64)", "INTEGER", false},
    {"VYR_versions_def_insert",
     "nameVal VARCHAR(64), schemaVal VARCHAR(32), versionIdVal INTEGER, statusVal INTEGER, stateIdVal BIGINT, "
     "descVal VARCHAR(64), pNameVal VARCHAR(64), pSchemaVal VARCHAR(32), pVersionIdVal INTEGER, dateVal TIMESTAMP, "
     "nameRuleVal INTEGER",
     "INTEGER", false},
    {"VYR_versions_def_update", "statusVal INTEGER, descVal VARCHAR(64), nameVal VARCHAR(64), schemaVal VARCHAR(32)",
     "INTEGER", false},
    {"VYR_versions_def_rename", "newNameVal VARCHAR(64), oldNameVal VARCHAR(64), schemaVal VARCHAR(32)", "INTEGER",
     false},
    {"VYR_versions_def_rename_parent", "newNameVal VARCHAR(64), oldNameVal VARCHAR(64), schemaVal VARCHAR(32)",
     "INTEGER", false},
    {"VYR_versions_def_change_state",
     "newStateIdVal BIGINT, nameVal VARCHAR(64), schemaVal VARCHAR(32), oldStateIdVal BIGINT", "INTEGER", false},
};

// Taking the array by reference lets the compiler supply its length, so adding a row needs no
// count to be updated. The null test has to be here because install_defs reads the instance at
// once.
template <size_t N>
int install_all(DB_INSTANCE* inst, const FunctionDef (&defs)[N]) {
  return inst ? install_defs(inst, defs, N) : -65;
}

}  // namespace

int db_create_layer_functions(DB_INSTANCE* inst) { return install_all(inst, kLayerFunctions); }
int db_create_spatial_ref_functions(DB_INSTANCE* inst) { return install_all(inst, kSrefFunctions); }
int db_create_version_functions(DB_INSTANCE* inst) { return install_all(inst, kVersionFunctions); }

// The trigger function must already exist. PostgreSQL refuses a second trigger of the same name on
// a table, so an earlier one must be gone before this runs.
int db_create_coord_sys_trigger(DB_INSTANCE* inst) {
  if (!inst) return -65;
  return db_sql_run(inst,
                    "CREATE TRIGGER VYR_coord_sys_insert_tg \n  BEFORE INSERT OR UPDATE ON " +
                        db_systab_name(inst, "vyr_coordinate_systems") +
                        " \n  FOR EACH ROW EXECUTE PROCEDURE " + db_systab_name(inst, "VYR_coord_sys_def_insert_tg") +
                        "(); ",
                    1, 1);
}

// The order is fixed: plain functions, drop of the old trigger function, its new body, then the
// trigger. A failure after the drop returns without building the trigger.
int db_create_coord_sys_functions(DB_INSTANCE* inst) {
  int rc = install_all(inst, kCoordSysFunctions);
  if (rc != 0) return rc;
  // The trigger function goes with CASCADE, which also drops the trigger built on it.
  std::string fn = db_systab_name(inst, "VYR_coord_sys_def_insert_tg");
  // Without CASCADE the server would refuse the drop while a trigger still uses the function. The
  // result is ignored because on a first installation there is nothing to drop.
  db_sql_run(inst, "DROP FUNCTION " + fn + "() CASCADE", 0, 2);
  const char* body = db_sql_resource("vyr_coord_sys_def_insert_tg");
  if (!body) return -1008;
  if ((rc = db_install_function(inst, "VYR_coord_sys_def_insert_tg", "", "TRIGGER", body)) != 0) return rc;
  // Needed on every run and not just the first, since the drop above has removed the trigger along
  // with its function.
  return db_create_coord_sys_trigger(inst);
}

}  // namespace vyr::pg
