// Generators of the catalogue function groups: layers and geometry columns, table and
// column registry, metadata, spatial references, coordinate systems (with their
// trigger), versions, raster columns, locators, DBTUNE and XML. Each body is a resource file named after its function;
// table names and the admin role are written in when it is installed.
#include "catalog/pg_catalog_functions.h"

#include <string>

#include "catalog/pg_function_install.h"
#include "catalog/pg_systab_util.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

struct FunctionDef {
  const char* name;     // also the resource file's name, in lower case
  const char* params;   // a parameter list, or with `anchor` the columns it names
  const char* returns;
  bool geocol_only;     // not created in PostGIS-only mode
  const char* old_params = nullptr;  // an older signature dropped first
  // Table placeholder: params then lists columns, each becoming the parameter
  // "i_<column> <table>.<column>%TYPE" ("param=column" names the parameter itself).
  const char* anchor = nullptr;
  const char* attributes = "SECURITY DEFINER";
};

std::string substitute(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// Drops the text between the "-- geocol:begin" and "-- geocol:end" lines, or only those
// marker lines when the instance keeps its own GEOMETRY_COLUMNS.
std::string geocol_sections(std::string s, bool keep) {
  const std::string b = "-- geocol:begin\n", e = "-- geocol:end\n";
  for (size_t p = s.find(b); p != std::string::npos; p = s.find(b, p)) {
    size_t q = s.find(e, p);
    if (q == std::string::npos) break;
    if (keep) {
      s.erase(q, e.size());
      s.erase(p, b.size());
    } else {
      s.erase(p, q + e.size() - p);
    }
  }
  return s;
}

std::string lower(const char* s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

}  // namespace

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
      {"{{REGISTRY}}", db_systab_name(inst, "vyr_table_registry")},
      {"{{COLREG}}", db_systab_name(inst, "vyr_column_registry")},
      {"{{MVMODIFIED}}", db_systab_name(inst, "vyr_mvtables_modified")},
      {"{{METADATA}}", db_systab_name(inst, "vyr_metadata")},
      {"{{REG_CHECK}}", db_systab_name(inst, "VYR_registration_user_can_modify")},
      {"{{COL_CHECK}}", db_systab_name(inst, "VYR_column_entry_access_OK")},
      {"{{LAYER_CHECK}}", db_systab_name(inst, "VYR_layer_user_can_modify")},
      {"{{RASCOL_CHECK}}", db_systab_name(inst, "VYR_rascol_user_can_modify")},
      {"{{LOCATOR_CHECK}}", db_systab_name(inst, "VYR_locator_user_can_modify")},
      {"{{ADMIN}}", db_admin_schema(inst)},
  };
  for (const auto& sub : subs) s = substitute(s, sub.key, sub.value);
  return s;
}

namespace {

std::string anchored(const char* table, const char* columns) {
  std::string out, tok;
  for (const char* p = columns;; ++p) {
    if (*p == ' ' || *p == '\0') {
      if (!tok.empty()) {
        // "param=column" names the parameter; a bare column gets the "i_" prefix.
        size_t eq = tok.find('=');
        std::string param = eq == std::string::npos ? "i_" + tok : tok.substr(0, eq);
        std::string col = eq == std::string::npos ? tok : tok.substr(eq + 1);
        out += (out.empty() ? "" : ", ") + param + " " + table + "." + col + "%TYPE";
      }
      tok.clear();
      if (*p == '\0') break;
    } else {
      tok += *p;
    }
  }
  return out;
}

int install_defs(DB_INSTANCE* inst, const FunctionDef* defs, size_t n) {
  bool geocol = !inst->postgis_only;
  for (size_t i = 0; i < n; ++i) {
    const FunctionDef& d = defs[i];
    if (d.geocol_only && !geocol) continue;
    const char* body = db_sql_resource(lower(d.name).c_str());
    if (!body) return QO_OPERATION_NOT_AVAILABLE;
    if (d.old_params)
      db_sql_run(inst, "DROP FUNCTION IF EXISTS " + db_systab_name(inst, d.name) + "(" + d.old_params + ")", 0, 2);
    std::string params = db_catalog_fill(inst, d.anchor ? anchored(d.anchor, d.params) : d.params);
    int rc = db_install_function(inst, d.name, params.c_str(), d.returns,
                                 db_catalog_fill(inst, geocol_sections(body, geocol)), d.attributes);
    if (rc != 0) return rc;
  }
  return 0;
}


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
    {"VYR_layer_srid_update", "new_srid INTEGER, l_layer_id INTEGER", "INTEGER", false},
    {"VYR_layer_def_envelope_update",
     "new_minx FLOAT, new_miny FLOAT, new_maxx FLOAT, new_maxy FLOAT, new_minz FLOAT, new_maxz FLOAT, "
     "new_minm FLOAT, new_maxm FLOAT, i_layer_id INTEGER",
     "INTEGER", false},
};

const FunctionDef kSrefFunctions[] = {
    {"VYR_sref_def_delete", "i_sref_id {{SREF}}.SRID%TYPE", "INTEGER", false},
    {"VYR_sref_def_insert",
     "srid falsex falsey xyunits falsez zunits falsem munits srtext description organization cs_id object_flags "
     "xycluster_tol zcluster_tol mcluster_tol",
     "INTEGER", false, nullptr, "{{SREF}}"},
    {"VYR_sref_def_update",
     "srid falsex falsey xyunits falsez zunits falsem munits srtext description organization org_coordsys_id "
     "object_flags xycluster_tol zcluster_tol mcluster_tol",
     "INTEGER", false, nullptr, "{{SREF}}"},
};

const FunctionDef kCoordSysFunctions[] = {
    {"VYR_coord_sys_def_insert", "id name organization definition description", "INTEGER", false, nullptr, "{{CSYS}}"},
};

const FunctionDef kRegistryFunctions[] = {
    {"VYR_registration_user_can_modify", "i_registration_id INTEGER", "BOOLEAN", false},
    {"VYR_column_entry_access_OK", "schema table_name", "BOOLEAN", false, nullptr, "{{COLREG}}"},
    {"VYR_registry_def_delete", "i_registration_id INTEGER", "INTEGER", false},
    {"VYR_registry_def_insert",
     "registration_id database_name table_name owner schema rowid_column description object_flags registration_date "
     "config_keyword minimum_id imv_view_name",
     "INTEGER", false, nullptr, "{{REGISTRY}}"},
    {"VYR_registry_def_update",
     "registration_id rowid_column description object_flags config_keyword minimum_id imv_view_name", "INTEGER", false,
     nullptr, "{{REGISTRY}}"},
    {"VYR_registry_def_change_table_name", "new_table_name=TABLE_NAME wanted_registration_id=REGISTRATION_ID",
     "INTEGER", false, nullptr, "{{REGISTRY}}"},
    {"VYR_registry_clear_modified", "i_registration_id INTEGER", "INTEGER", false},
    {"VYR_column_registry_def_delete", "database_name table_name schema column_name", "INTEGER", false, nullptr,
     "{{COLREG}}"},
    {"VYR_column_registry_def_insert",
     "database_name table_name schema column_name vyr_type column_size decimal_digits description object_flags "
     "object_id",
     "INTEGER", false, nullptr, "{{COLREG}}"},
    {"VYR_column_registry_def_update",
     "database_name table_name schema column_name vyr_type column_size decimal_digits description object_flags "
     "object_id",
     "INTEGER", false, nullptr, "{{COLREG}}"},
    {"VYR_column_registry_def_update_column_name",
     "database_name table_name schema column_name i_new_column_name=column_name", "INTEGER", false, nullptr,
     "{{COLREG}}"},
};

const FunctionDef kMetadataFunctions[] = {
    {"VYR_metadata_def_insert",
     "record_id object_name object_database object_owner object_type class_name property prop_value description",
     "INTEGER", false, nullptr, "{{METADATA}}"},
    {"VYR_metadata_def_update", "record_id class_name property prop_value description creation_date", "INTEGER",
     false, nullptr, "{{METADATA}}"},
    {"VYR_metadata_def_delete",
     "i_record_id_1=record_id i_record_id_2=record_id i_record_id_3=record_id i_record_id_4=record_id "
     "i_record_id_5=record_id i_record_id_6=record_id i_record_id_7=record_id i_record_id_8=record_id "
     "i_record_id_9=record_id i_record_id_10=record_id",
     "INTEGER", false, nullptr, "{{METADATA}}"},
};

const FunctionDef kRascolFunctions[] = {
    {"VYR_rascol_user_can_modify", "rastercolumn_id", "BOOLEAN", false, nullptr, "{{RASCOL}}"},
    {"VYR_rascol_def_insert",
     "rastercolumn_id description database_name owner schema table_name raster_column cdate config_keyword "
     "minimum_id base_rastercolumn_id rastercolumn_mask srid",
     "INTEGER", false, nullptr, "{{RASCOL}}"},
    {"VYR_rascol_def_delete", "rastercolumn_id", "INTEGER", false, nullptr, "{{RASCOL}}"},
    {"VYR_rascol_def_update", "rastercolumn_id description config_keyword minimum_id rastercolumn_mask", "INTEGER",
     false, nullptr, "{{RASCOL}}"},
    {"VYR_rascol_def_rename", "table_name rastercolumn_id", "INTEGER", false, nullptr, "{{RASCOL}}"},
    {"VYR_rascol_def_rename_column", "raster_column description rastercolumn_mask rastercolumn_id", "INTEGER", false,
     nullptr, "{{RASCOL}}"},
    {"VYR_rascol_srid_update", "rastercolumn_id srid", "INTEGER", false, nullptr, "{{RASCOL}}"},
    {"VYR_rascol_spatial_reference_update",
     "i_rastercolumn_id {{RASCOL}}.rastercolumn_id%TYPE, i_srtext {{SREF}}.srtext%TYPE", "INTEGER", false},
    // With the caller's rights: it reads the band and adds tables as the writer of the raster may.
    {"VYR_raster_user_can_edit", "i_rastercolumn_id INTEGER, i_raster_id INTEGER, i_rasterband_id INTEGER",
     "BOOLEAN", false, nullptr, nullptr, "STABLE SECURITY INVOKER"},
    // The policies' test of an ST_Raster value's bands; it reads nothing but its arguments.
    {"VYR_st_raster_holds_band", "i_value BYTEA, i_rasterband_id INTEGER", "BOOLEAN", false, nullptr, nullptr,
     "IMMUTABLE SECURITY INVOKER"},
};

const FunctionDef kLocatorFunctions[] = {
    {"VYR_locator_user_can_modify", "locator_id", "BOOLEAN", false, nullptr, "{{LOCATORS}}"},
    {"VYR_locator_def_insert", "locator_id category type description name owner", "INTEGER", false, nullptr,
     "{{LOCATORS}}"},
    {"VYR_locator_def_update", "locator_id category type description name", "INTEGER", false, nullptr,
     "{{LOCATORS}}"},
    {"VYR_locator_def_delete", "locator_id", "INTEGER", false, nullptr, "{{LOCATORS}}"},
};

const FunctionDef kDbtuneFunctions[] = {
    {"VYR_dbtune_def_truncate", "", "INTEGER", false},
    {"VYR_dbtune_def_insert", "keyword parameter_name config_string", "INTEGER", false, nullptr, "{{DBTUNE}}"},
    {"VYR_dbtune_def_update", "keyword parameter_name config_string", "INTEGER", false, nullptr, "{{DBTUNE}}"},
    {"VYR_dbtune_def_delete", "keyword parameter_name", "INTEGER", false, nullptr, "{{DBTUNE}}"},
};

const FunctionDef kXmlFunctions[] = {
    {"VYR_xml_index_tags_def_insert", "index_id tag_name data_type tag_alias description is_excluded", "INTEGER",
     false, nullptr, "{{XMLTAGS}}"},
    {"VYR_xml_index_tags_def_delete",
     "indexIdVal=index_id id1=tag_id id2=tag_id id3=tag_id id4=tag_id id5=tag_id id6=tag_id id7=tag_id id8=tag_id",
     "INTEGER", false, nullptr, "{{XMLTAGS}}"},
    {"VYR_xml_index_tags_def_update", "index_id tag_name tag_alias description is_excluded", "INTEGER", false, nullptr,
     "{{XMLTAGS}}"},
    {"VYR_xml_indexes_def_insert", "index_name owner index_type description", "INTEGER", false, nullptr,
     "{{XMLINDEXES}}"},
    {"VYR_xml_indexes_def_update", "index_id index_name description", "INTEGER", false, nullptr, "{{XMLINDEXES}}"},
    {"VYR_xml_indexes_def_delete", "owner index_name", "INTEGER", false, nullptr, "{{XMLINDEXES}}"},
    {"VYR_xml_columns_def_delete", "column_id", "INTEGER", false, nullptr, "{{XMLCOLUMNS}}"},
    {"VYR_xml_columns_def_insert", "registration_id column_name index_id minimum_id config_keyword xflags", "INTEGER",
     false, nullptr, "{{XMLCOLUMNS}}"},
    {"VYR_xml_columns_def_update", "column_id index_id minimum_id config_keyword xflags", "INTEGER", false, nullptr,
     "{{XMLCOLUMNS}}"},
    // With the caller's rights: it reads the adds table as the writer of the document may.
    {"VYR_xml_doc_user_can_edit", "i_registration_id INTEGER, i_column_id INTEGER, i_xml_id INTEGER", "BOOLEAN",
     false, nullptr, nullptr, "STABLE SECURITY INVOKER"},
};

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

template <size_t N>
int install_all(DB_INSTANCE* inst, const FunctionDef (&defs)[N]) {
  return inst ? install_defs(inst, defs, N) : QO_INVALID_POINTER;
}

// An older install's spatial-reference insert that no caller uses: it wrote a srid of
// the caller's choosing with no owner, as the admin. An upgrade drops it.
const char* const kDroppedLayerFunctions[] = {
    "VYR_srid_def_insert(INTEGER, NUMERIC, NUMERIC, NUMERIC, NUMERIC, NUMERIC, NUMERIC, NUMERIC, VARCHAR, INTEGER, "
    "NUMERIC, NUMERIC, NUMERIC)",
    "VYR_srid_def_insert(INTEGER, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, FLOAT, VARCHAR, INTEGER, FLOAT, FLOAT, "
    "FLOAT)",
};

}  // namespace

int db_create_layer_functions(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  for (const char* f : kDroppedLayerFunctions)
    if (int rc = db_sql_run(inst, std::string("DROP FUNCTION IF EXISTS ") + db_admin_schema(inst) + "." + f, 0, 2)) return rc;
  return install_all(inst, kLayerFunctions);
}
// The references users add are recorded with their owner (the install's have none: they
// are the admin's), so a user changes only the references that user made.
int db_create_spatial_ref_functions(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  std::string owners = db_systab_name(inst, "vyr_sref_owners");
  int rc = db_sql_run(inst,
                      "CREATE TABLE IF NOT EXISTS " + owners +
                          " (srid INTEGER NOT NULL, owner VARCHAR(32) NOT NULL, CONSTRAINT sref_owners_pk PRIMARY KEY "
                          "(srid))",
                      1, 1);
  if (rc == 0) rc = db_grant_revoke(inst, "SELECT", owners, "PUBLIC", 1);
  return rc != 0 ? rc : install_all(inst, kSrefFunctions);
}
int db_create_version_functions(DB_INSTANCE* inst) { return install_all(inst, kVersionFunctions); }
int db_create_registry_functions(DB_INSTANCE* inst) { return install_all(inst, kRegistryFunctions); }
int db_create_metadata_functions(DB_INSTANCE* inst) { return install_all(inst, kMetadataFunctions); }
int db_create_rascol_functions(DB_INSTANCE* inst) { return install_all(inst, kRascolFunctions); }
int db_create_locator_functions(DB_INSTANCE* inst) { return install_all(inst, kLocatorFunctions); }
int db_create_dbtune_functions(DB_INSTANCE* inst) { return install_all(inst, kDbtuneFunctions); }
int db_create_xml_functions(DB_INSTANCE* inst) { return install_all(inst, kXmlFunctions); }

int db_create_coord_sys_trigger(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return db_sql_run(inst,
                    "CREATE TRIGGER VYR_coord_sys_insert_tg \n  BEFORE INSERT OR UPDATE ON " +
                        db_systab_name(inst, "vyr_coordinate_systems") +
                        " \n  FOR EACH ROW EXECUTE PROCEDURE " + db_systab_name(inst, "VYR_coord_sys_def_insert_tg") +
                        "(); ",
                    1, 1);
}

int db_create_coord_sys_functions(DB_INSTANCE* inst) {
  int rc = install_all(inst, kCoordSysFunctions);
  if (rc != 0) return rc;
  // The trigger function goes with CASCADE, which also drops the trigger built on it.
  std::string fn = db_systab_name(inst, "VYR_coord_sys_def_insert_tg");
  db_sql_run(inst, "DROP FUNCTION IF EXISTS " + fn + "() CASCADE", 0, 2);
  const char* body = db_sql_resource("vyr_coord_sys_def_insert_tg");
  if (!body) return QO_OPERATION_NOT_AVAILABLE;
  if ((rc = db_install_function(inst, "VYR_coord_sys_def_insert_tg", "", "TRIGGER", body)) != 0) return rc;
  return db_create_coord_sys_trigger(inst);
}

}  // namespace vyr::pg
