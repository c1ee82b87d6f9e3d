// Set-up exports of the fake back-end: system-table tests and creators, release table,
// configuration tables, ST_Geometry and ST_Raster, state-tree checks and the upgrade
// steps. They keep a model of one database in the settings, so that it lasts between
// set-up runs of a test:
//   "object.<key>"  present when the object exists; its value is what the existence
//                   test answers (0, or the code of an older form);
//   "release"       the stored release number ("none": no release table row), with
//                   "release_low" and "release_desc";
//   "maxblobsize", "connections"  SERVER_CONFIG as stored;
// Each call is logged with its arguments; a queued answer or the setting of its name
// overrides what the model answers.
#include <cstdio>
#include <cstring>
#include <string>

#include <vyr/backend_api.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/server_config.h>

#include "fake_internal.h"

using namespace fakebe;
using ST = DB_SYSTAB_STORAGE_CONFIG;

namespace {

// A null pointer becomes an empty text, so optional arguments can be joined into a log line.
std::string setup_utf8(const VYRWCHAR* w) { return w ? vyr::core::narrow(w) : ""; }

// Logs the call; the model's answer unless the test programmed one.
int model(const std::string& call, const char* fn, int model_answer) {
  // Logged before the answer is looked up, so a call that is made to fail is in the log too. The
  // call text may carry arguments, while fn is the bare name under which tests program answers.
  record(call);
  return result_or(fn, model_answer);
}

// Answers the stored value of "object.<key>" when there is one, otherwise the missing code. With
// "object.registry" at 0 the table exists in its current form; a test that stores another code
// there simulates an older form. A programmed answer overrides this without changing the model.
int exists(const char* fn, const char* key, int missing = QO_TABLE_NOEXIST) {
  const std::string k = std::string("object.") + key;
  return model(fn, fn, has(k) ? static_cast<int>(num(k)) : missing);
}

// Marks the object as existing only when the answer is 0, so a programmed failure leaves the model
// as it was. Success also replaces the code of an older form by 0. An object that already exists
// is no error here.
int create(const std::string& call, const char* fn, const char* key) {
  int rc = model(call, fn, 0);
  if (rc == 0) fake_be_set_int((std::string("object.") + key).c_str(), 0);
  return rc;
}
// For exports whose log line is just their name.
int create(const char* fn, const char* key) { return create(fn, fn, key); }

// Removes the setting altogether, as a stored 0 would mean that the object exists.
void drop(const char* key) { fake_be_unset((std::string("object.") + key).c_str()); }

// Writes number, low number and description together, so that a reader of the settings does not
// meet a mix of two releases. The key "release" is separate from "object.release", which only
// tells whether the table exists.
void store_release(const RELEASE_RECORD& r) {
  fake_be_set_int("release", r.release);
  fake_be_set_int("release_low", r.release_low);
  fake_be_set("release_desc", setup_utf8(r.desc).c_str());
}

}  // namespace

namespace fakebe {

// For callers that have only a number and no RELEASE_RECORD. It stands outside the unnamed
// namespace so that the fake's other sources can link to it.
void store_release_number(int32_t number) {
  fake_be_set_int("release", number);
  fake_be_set_int("release_low", 93001);
  // As DB_dbms_get_rev describes this build.
  fake_be_set("release_desc", text("revision", kRevision).c_str());
}

}  // namespace fakebe

// #fn turns the export's name into the text used both for the log and for programmed answers, so
// renaming an export changes what tests must look for.
#define FAKE_EXISTS(fn, key) \
  VYR_EXPORT int fn(DB_INSTANCE*) { return exists(#fn, key); }
// Storage settings are accepted but neither logged nor kept.
#define FAKE_CREATE(fn, key) \
  VYR_EXPORT int fn(DB_INSTANCE*, const ST*) { return create(#fn, key); }
// For steps that leave the model alone: they are logged and answer 0 unless programmed otherwise.
#define FAKE_PLAIN(fn) \
  VYR_EXPORT int fn(DB_INSTANCE*) { return model(#fn, #fn, 0); }
// The same for steps that also take storage settings, which are ignored.
#define FAKE_PLAIN_ST(fn) \
  VYR_EXPORT int fn(DB_INSTANCE*, const ST*) { return model(#fn, #fn, 0); }

extern "C" {

// The schema is the only argument that reaches the log line; opening itself is left to the helper
// shared with the fake's other sources.
VYR_EXPORT int DB_instance_open_as_dba(const char*, const VYRWCHAR* schema, const VYRWCHAR*, const VYRWCHAR*,
                                       DB_INSTANCE_HOOKS* hooks, DB_INSTANCE** out, VYR_ERRLOG*) {
  return fake_instance_open("DB_instance_open_as_dba schema=" + setup_utf8(schema), "DB_instance_open_as_dba", hooks, u"",
                            out);
}

FAKE_PLAIN(DBS_user_purge_recyclebin)
VYR_EXPORT int DB_check_special_privileges(DB_INSTANCE*, int32_t flag) {
  // The flag appears in the log only. Programmed answers go by the bare name, so one answer serves
  // whichever flag is asked.
  return model("DB_check_special_privileges " + std::to_string(flag), "DB_check_special_privileges", 0);
}
FAKE_PLAIN(DB_check_user_schema)

VYR_EXPORT int DB_read_system_tab_storage_config(DB_INSTANCE*, const VYRWCHAR*, ST* st) {
  // Set before the answer is looked up, so the structure is marked as filled even when the call is
  // made to fail.
  st->state = DB_SYSTAB_STORAGE_FILLED;
  return model("DB_read_system_tab_storage_config", "DB_read_system_tab_storage_config", 0);
}

FAKE_EXISTS(DB_instance_release_table_exists, "release")
VYR_EXPORT int DB_instance_release_table_drop(DB_INSTANCE*) {
  // Only "object.release" goes; the release number stored under "release" stays until it is
  // written again.
  drop("release");
  return model("DB_instance_release_table_drop", "DB_instance_release_table_drop", 0);
}
VYR_EXPORT int DB_instance_release_table_create(DB_INSTANCE*, const RELEASE_RECORD* rel, const ST*) {
  int rc = create("DB_instance_release_table_create", "release");
  // The record is read only after success, so a failed creation keeps the release stored before.
  if (rc == 0) store_release(*rel);
  return rc;
}
VYR_EXPORT int DB_instance_update_release(DB_INSTANCE*, int32_t, const RELEASE_RECORD* rel) {
  // Changes the stored release but not "object.release": an update does not bring the table into
  // being.
  int rc = model("DB_instance_update_release", "DB_instance_update_release", 0);
  if (rc == 0) store_release(*rel);
  return rc;
}

// Install: every system table in one go, with the release record.
VYR_EXPORT int DB_instance_system_tables_create(DB_INSTANCE*, const ST*) {
  // All or nothing: a programmed failure returns before any object is marked.
  int rc = model("DB_instance_system_tables_create", "DB_instance_system_tables_create", 0);
  if (rc != 0) return rc;
  // The keys must match those of the exports below. Not in the list are shared_memory,
  // logfile_pool, functions, procedures, server_config, dbtune and stgeom; after an install these
  // are still missing until their own create calls run.
  for (const char* k : {"registry", "csys", "spatial_ref", "geocol", "layers", "states", "versions", "modified",
                        "lineages", "rascol", "metadata", "locators", "xmltags", "column_registry", "archives",
                        "instances", "layer_stats", "release"})
    fake_be_set_int((std::string("object.") + k).c_str(), 0);
  store_release_number(VYR_RELEASE_NUMBER);
  return 0;
}

// Each exists and create pair must spell its key alike, or a created table would still be reported
// missing. The upgrade steps do not touch the model: an older form's code stays in place after an
// upgrade, until a create call or the test itself changes it.
FAKE_EXISTS(DB_instance_registry_table_exists, "registry")
FAKE_CREATE(DB_instance_registry_table_create, "registry")
FAKE_PLAIN_ST(DB_instance_registry_table_upgrade)
FAKE_EXISTS(DB_instance_csys_table_exists, "csys")
FAKE_CREATE(DB_instance_csys_table_create, "csys")
FAKE_EXISTS(DB_instance_spatial_ref_table_exists, "spatial_ref")
FAKE_CREATE(DB_instance_spatial_ref_table_create, "spatial_ref")
FAKE_PLAIN(DB_instance_spatial_ref_table_upgrade)
FAKE_EXISTS(DB_instance_geocol_table_exists, "geocol")
FAKE_CREATE(DB_instance_geocol_table_create, "geocol")
VYR_EXPORT int DB_instance_geocol_view_create(DB_INSTANCE*, int) {
  // Shares its key with the table, so DB_instance_geocol_table_exists is satisfied by either the
  // table or the view.
  return create("DB_instance_geocol_view_create", "geocol");
}
VYR_EXPORT int DB_instance_layers_table_exists(DB_INSTANCE*) {
  // Written out because a missing LAYERS table has an error code of its own.
  return exists("DB_instance_layers_table_exists", "layers", QO_LAYERS_TABLE_MISSING);
}
FAKE_CREATE(DB_instance_layers_table_create, "layers")
FAKE_PLAIN_ST(DB_instance_layers_table_upgrade)
FAKE_EXISTS(DB_instance_states_table_exists, "states")
FAKE_CREATE(DB_instance_states_table_create, "states")
FAKE_PLAIN(DB_instance_states_table_upgrade)
FAKE_EXISTS(DB_instance_versions_table_exists, "versions")
FAKE_CREATE(DB_instance_versions_table_create, "versions")
FAKE_EXISTS(DB_instance_modified_table_exists, "modified")
FAKE_CREATE(DB_instance_modified_table_create, "modified")
FAKE_PLAIN(DB_instance_modified_table_upgrade)
FAKE_PLAIN(DB_instance_modified_table_grant)
FAKE_EXISTS(DB_instance_lineages_table_exists, "lineages")
VYR_EXPORT int DB_instance_lineages_table_create(DB_INSTANCE*, const ST*, int older, int empty) {
  // Both switches go into the log, as in "DB_instance_lineages_table_create 1 0", so tests can
  // check them; the answer is still programmed under the bare name.
  return create("DB_instance_lineages_table_create " + std::to_string(older) + " " + std::to_string(empty),
                "DB_instance_lineages_table_create", "lineages");
}
FAKE_PLAIN_ST(DB_instance_lineages_convert_iot_table)
FAKE_EXISTS(DB_instance_rascol_table_exists, "rascol")
FAKE_CREATE(DB_instance_rascol_table_create, "rascol")
FAKE_PLAIN(DB_instance_raster_tables_upgrade)
FAKE_PLAIN_ST(DB_instance_rascol_constraint_upgrade)
FAKE_EXISTS(DB_instance_metadata_table_exists, "metadata")
FAKE_CREATE(DB_instance_metadata_table_create, "metadata")
FAKE_EXISTS(DB_instance_vyrlocators_table_exists, "locators")
FAKE_CREATE(DB_instance_vyrlocators_table_create, "locators")
FAKE_EXISTS(DB_instance_xmltags_table_exists, "xmltags")
FAKE_CREATE(DB_instance_xml_tables_create, "xmltags")
FAKE_EXISTS(DB_instance_column_registry_table_exists, "column_registry")
FAKE_CREATE(DB_instance_column_registry_table_create, "column_registry")
FAKE_PLAIN_ST(DB_instance_column_registry_table_upgrade)
FAKE_EXISTS(DB_instance_archives_table_exists, "archives")
FAKE_CREATE(DB_instance_archives_table_create, "archives")
FAKE_EXISTS(DB_instance_instances_table_exists, "instances")
FAKE_CREATE(DB_instance_instances_table_create, "instances")
FAKE_EXISTS(DB_instance_layer_stats_table_exists, "layer_stats")
FAKE_CREATE(DB_instance_layer_stats_table_create, "layer_stats")
FAKE_PLAIN_ST(DB_instance_layer_stats_table_upgrade)
FAKE_CREATE(DB_instance_shared_memory_create, "shared_memory")
VYR_EXPORT int DB_instance_logfile_pool_tables_exist(DB_INSTANCE*, int32_t) {
  // One key stands for all pool tables, and the number passed in is ignored.
  return exists("DB_instance_logfile_pool_tables_exist", "logfile_pool");
}
VYR_EXPORT int DB_instance_logfile_pool_tables_create(DB_INSTANCE*, const ST*, int32_t) {
  return create("DB_instance_logfile_pool_tables_create", "logfile_pool");
}
VYR_EXPORT int DB_instance_functions_exists(DB_INSTANCE*) {
  // A missing object answers 1 here, not QO_TABLE_NOEXIST; the stored procedures and ST_Geometry
  // tests do the same.
  return exists("DB_instance_functions_exists", "functions", 1);
}
FAKE_CREATE(DB_instance_functions_create, "functions")
FAKE_PLAIN(DB_instance_kwx_schema_create)
VYR_EXPORT int DB_instance_stored_procedures_exists(DB_INSTANCE*, void*) {
  return exists("DB_instance_stored_procedures_exists", "procedures", 1);
}
FAKE_CREATE(DB_instance_stored_procedures_create, "procedures")
FAKE_EXISTS(DB_instance_svr_config_table_exists, "server_config")
VYR_EXPORT int DB_instance_svr_config_tables_create(DB_INSTANCE*, const ST*) {
  int rc = create("DB_instance_svr_config_tables_create", "server_config");
  // A new configuration table starts with these two values, replacing what an earlier run had
  // stored. After a failure the old values remain.
  if (rc == 0) {
    fake_be_set_int("maxblobsize", -1);
    fake_be_set_int("connections", 999999);
  }
  return rc;
}
VYR_EXPORT int DB_svr_config_table_migrate(DB_INSTANCE*, SERVER_CONFIG_PROPERTY*) {
  // The property argument is left unread and unchanged.
  return model("DB_svr_config_table_migrate", "DB_svr_config_table_migrate", 0);
}
FAKE_EXISTS(DB_instance_dbtune_table_exists, "dbtune")
FAKE_CREATE(DB_instance_dbtune_table_create, "dbtune")
VYR_EXPORT int DB_dbtune_table_migrate(DB_INSTANCE*, const ST*, DBTUNE_ERROR_INFO*) {
  return model("DB_dbtune_table_migrate", "DB_dbtune_table_migrate", 0);
}
VYR_EXPORT int DB_instance_load_dbtune_table(DB_INSTANCE*, const VYRWCHAR* file, int32_t) {
  // The file name is only logged; no file is opened.
  return model("DB_instance_load_dbtune_table " + setup_utf8(file), "DB_instance_load_dbtune_table", 0);
}
// Loading steps with no trace in the model; a test can check them only through the log.
FAKE_PLAIN(DB_sp_instances_def_insert)
FAKE_PLAIN(DB_coordinate_sys_load)
FAKE_PLAIN(DB_spatial_ref_create_default)
FAKE_PLAIN(DB_registered_tables_upgrade)
VYR_EXPORT int DB_kwx_tab_schema_upgrade(DB_INSTANCE*, const RELEASE_RECORD*) {
  return model("DB_kwx_tab_schema_upgrade", "DB_kwx_tab_schema_upgrade", 0);
}
FAKE_PLAIN(DB_layer_upgrade_user_triggers)


VYR_EXPORT int DB_instance_st_geometry_exists(DB_INSTANCE*, void*) {
  // Answers 1 while "object.stgeom" is absent.
  return exists("DB_instance_st_geometry_exists", "stgeom", 1);
}
VYR_EXPORT int DB_instance_st_geometry_create(DB_INSTANCE*, const ST*, VYRWCHAR**) {
  // This call and DB_stgeom_create_schema set the same key, so ST_Geometry exists after either of
  // them. Neither writes to the text pointer it is given.
  return create("DB_instance_st_geometry_create", "stgeom");
}
VYR_EXPORT int DB_stgeom_create_schema(DB_INSTANCE*, const ST*, VYRWCHAR**) {
  return create("DB_stgeom_create_schema", "stgeom");
}
VYR_EXPORT int DB_instance_st_geometry_upgrade(DB_INSTANCE*, const ST*, int32_t drop_first) {
  // drop_first is logged but not acted on: the type stays in the model with the code it had.
  return model("DB_instance_st_geometry_upgrade " + std::to_string(drop_first), "DB_instance_st_geometry_upgrade", 0);
}
VYR_EXPORT int DB_instance_st_geometry_remove(DB_INSTANCE*) {
  // After this the existence test answers 1 again, until one of the two create calls runs.
  drop("stgeom");
  return model("DB_instance_st_geometry_remove", "DB_instance_st_geometry_remove", 0);
}
FAKE_PLAIN_ST(DB_instance_st_raster_create)
VYR_EXPORT int DB_instance_st_raster_upgrade(DB_INSTANCE*, const ST*, int32_t drop_first) {
  // The raster type has no key in the model, so creating and upgrading it can be followed only in
  // the log.
  return model("DB_instance_st_raster_upgrade " + std::to_string(drop_first), "DB_instance_st_raster_upgrade", 0);
}

VYR_EXPORT int DB_instance_enforce_version_constraints(DB_INSTANCE*, const ST*, int32_t value) {
  // The value is part of the log line, which lets a test tell the settings apart; it is not kept.
  return model("DB_instance_enforce_version_constraints " + std::to_string(value),
               "DB_instance_enforce_version_constraints", 0);
}
FAKE_PLAIN(DB_instance_disable_version_constraints)
FAKE_PLAIN(DB_instance_delete_project_instance)
VYR_EXPORT int DB_instance_state_tree_repair_tables(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, FILE* f) {
  // Written before the answer is looked up, so the report holds this line even when a failure is
  // programmed. The file must be open for writing.
  std::fputs("repair report\n", f);
  return model("DB_instance_state_tree_repair_tables", "DB_instance_state_tree_repair_tables", 0);
}
VYR_EXPORT int DB_instance_state_tree_diagnose_tables(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, FILE* f) {
  std::fputs("diagnosis report\n", f);
  // The default answer is QO_NO_MORE_ROWS, whereas the repair call above answers 0; a test that
  // needs another result has to program it.
  return model("DB_instance_state_tree_diagnose_tables", "DB_instance_state_tree_diagnose_tables",
               QO_NO_MORE_ROWS);
}
VYR_EXPORT int DB_instance_state_tree_diagnose_metadata(DB_INSTANCE*, FILE*) {
  // Unlike the table checks above, the two metadata calls write nothing to the file.
  return model("DB_instance_state_tree_diagnose_metadata", "DB_instance_state_tree_diagnose_metadata", 0);
}
VYR_EXPORT int DB_instance_state_tree_repair_metadata(DB_INSTANCE*, FILE*) {
  return model("DB_instance_state_tree_repair_metadata", "DB_instance_state_tree_repair_metadata", 0);
}

}  // extern "C"
