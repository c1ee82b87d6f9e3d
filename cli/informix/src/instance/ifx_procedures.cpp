// Installation of the engine's routines: each family dropped, then each routine created,
// granted where every login needs it and entered in the list of this run; a failure
// drops every routine of the list under the qualified name it was created with. Every
// GRANT commits, so the list, not a rollback, is the undo.
#include "instance/ifx_procedures.h"

#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "catalog/ifx_system_ddl.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "instance/ifx_java_archive.h"
#include "vyr/backend_api.h"
#include "vyr/common/sql_resources.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::informix {

namespace {

// The tables the bodies name, each in the database form.
const char16_t* const kBodyTables[] = {u"dbtune", u"server_config", u"vyr_archives", u"vyr_layer_stats", u"layers",
                                       u"table_registry", u"metadata", u"locators", u"vyr_xml_indexes",
                                       u"vyr_xml_index_tags", u"vyr_xml_columns", u"geometry_columns",
                                       u"spatial_references", u"column_registry", u"mvtables_modified",
                                       u"raster_columns", u"process_information", u"layer_locks", u"state_locks", u"table_locks",
                                       u"object_locks", u"tables_modified", u"lineages_modified"};

// A routine's name as it is created and called.
std::u16string routine_name(DB_INSTANCE* inst, const InstalledRoutine& r) {
  return db_make_vyr_object_name(inst, vyr::core::widen(r.name), !r.short_name);
}

std::u16string routine_text(DB_INSTANCE* inst, const char* name, const std::u16string& qualified) {
  const auto found = db_routine_texts().find(name);
  if (found == db_routine_texts().end()) return u"";
  std::u16string text = vyr::core::widen(found->second);
  vyr::common::sql_resource_fill(&text, u"routine", qualified);
  vyr::common::sql_resource_fill(&text, u"release", vyr::core::widen(std::to_string(kProcedureRelease)));
  for (const char16_t* table : kBodyTables)
    vyr::common::sql_resource_fill(&text, table, systab(inst, table));
  // The log-file pool carries no schema part.
  vyr::common::sql_resource_fill(&text, u"logfile_pool",
                                 vyr::core::wstr(inst->current_database) + u":vyr_vyr_logfile_pool");
  // The routines a body calls, by the names they are created with.
  for (const RoutineFamily& family : db_routine_families())
    for (const InstalledRoutine& r : family.routines)
      vyr::common::sql_resource_fill(&text, vyr::core::widen(r.name), routine_name(inst, r));
  return text;
}

// Every routine of the run dropped again, by the names it was created with.
void drop_created(DB_INSTANCE* inst, const std::vector<std::u16string>& created) {
  const DB_XERR kept = inst->common.xerr;
  for (const std::u16string& name : created) db_execute_ddlsql(inst, u"DROP PROCEDURE " + name, kRecord, kCommit);
  inst->common.xerr = kept;
}

int create_family(DB_INSTANCE* inst, const RoutineFamily& family, std::vector<std::u16string>* created) {
  for (const char* retired : family.retired)
    db_execute_ddlsql(inst, u"DROP PROCEDURE " + db_make_vyr_object_name(inst, vyr::core::widen(retired), true), false,
                      kKeepOpen);
  std::vector<std::u16string> names;
  for (const InstalledRoutine& r : family.routines)
    names.push_back(routine_name(inst, r));
  // A routine that is not there is no failure of its DROP.
  for (const std::u16string& name : names) db_execute_ddlsql(inst, u"DROP PROCEDURE " + name, false, kKeepOpen);
  for (size_t i = 0; i < names.size(); ++i) {
    const InstalledRoutine& r = family.routines[i];
    const std::u16string text = routine_text(inst, r.name, names[i]);
    int rc = text.empty() ? QO_INVALID_PARAM_VALUE : db_execute_ddlsql(inst, text, kRecord, kKeepOpen);
    if (rc == 0 && r.public_execute) rc = grant_execute(inst, names[i]);
    // A routine whose grant failed is not in the list: the drop after a failure leaves it.
    if (rc == 0 && r.listed) created->push_back(names[i]);
    if (rc != 0) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error creating stored procedure %U (%d)\n",
                       names[i].c_str(), rc);
      drop_created(inst, *created);
      return rc;
    }
  }
  return 0;
}

int procedures_release(DB_INSTANCE* inst, int32_t* release) {
  return db_routine_release(inst, db_make_vyr_object_name(inst, u"release_procedure", true),
                            "Error retrieving stored procedure release level: %d\n", release);
}

}  // namespace

const std::vector<const char*>& db_registration_routine_files() {
  static const std::vector<const char*> files = {"registration_get_ids", "registration_return_ids"};
  return files;
}

const std::vector<RoutineFamily>& db_routine_families() {
  // The catalogue writers of registrations, raster columns, metadata, locators, XML,
  // layers and archives check their caller: every login runs them, as it does the spatial
  // references' insert and lock a new layer needs. Deleting or rewriting a spatial reference, DBTUNE, the
  // server settings and the release are the admin's.
  static const std::vector<RoutineFamily> families = {
      {"release", {{"release_procedure", false, false}}},
      {"registration",
       {{"delete_registration", false, true},
        {"insert_registration", false, true},
        {"update_registration", false, true},
        {"change_registration_table_name", false, true},
        {"clear_registration_modified", false, true},
        {"vyr_delete_colreg", false, true},
        {"vyr_insert_colreg", false, true},
        {"vyr_update_colreg", false, true},
        {"vyr_update_colreg_name", true, true}}},
      // The state and version writers check their caller's rows themselves.
      {"states",
       {{"L_state_user_can_modify", true, true},
        {"delete_state", true, true},
        {"insert_state", true, true},
        {"trim_state_lineage", true, true},
        {"new_edit_state", true, true},
        {"open_state", true, true},
        {"close_state", true, true},
        {"current_state", true, true},
        {"vyr_del_mvmod_base_save", true, true}}},
      {"versions",
       {{"L_version_parse_name", true, true},
        {"L_version_user_can_modify", true, true},
        {"delete_version", true, true},
        {"insert_version", true, true},
        {"update_version", true, true},
        {"rename_version", true, true},
        {"change_version_state", true, true},
        {"current_version_writable", true, true},
        {"current_version_not_default", true, true},
        {"set_current_version", true, true},
        {"create_version", true, true},
        {"edit_version", true, true},
        {"flag_mvtable_modified", true, true},
        {"new_branch_state", true, true},
        {"set_default", true, true},
        {"check_mv_release", true, true},
        {"parse_owner_version", true, true},
        {"range_delete_ok", true, true}}},
      {"spatial_references",
       {{"delete_spatial_references", false, false},
        {"insert_spatial_references", false, true},
        {"alter_spatial_references", false, false},
        {"lock_spatial_references", false, true}}},
      {"layers",
       {{"insert_layer", true, true},
        {"delete_layer", false, true},
        {"update_layer", false, true},
        {"update_layer_extent", false, true},
        {"change_layer_table_name", false, true},
        {"update_layer_srid", false, true},
        {"insert_spatial_ref", false, true},
        {"update_spatial_references", false, true},
        {"vyr_rtree_box", true, true}}},
      {"raster_columns",
       {{"insert_rastercolumn", false, true},
        {"delete_rastercolumn", false, true},
        {"update_rastercolumn", false, true},
        {"rename_rastercolumn", false, true},
        {"update_rastercolumn_srid", false, true},
        {"update_rastercolumn_spatial_ref", false, true}}},
      {"metadata",
       {{"insert_metadata", false, true}, {"update_metadata", false, true}, {"delete_metadata", false, true}}},
      {"locators", {{"insert_locator", false, true}, {"update_locator", false, true}, {"delete_locator", false, true}}},
      {"dbtune",
       {{"truncate_dbtune", false, false},
        {"insert_dbtune", false, false},
        {"update_dbtune", false, false},
        {"delete_dbtune", false, false}}},
      {"server_config",
       {{"truncate_server_config", false, false},
        {"insert_server_config", false, false},
        {"update_server_config", false, false},
        {"delete_server_config", false, false}}},
      {"process_information",
       {{"insert_pinfo", false, true},
        {"update_pinfo", false, true},
        {"delete_pinfo", false, true},
        {"purge_processes", false, true}}},
      {"layer_locks",
       {{"check_layer_lock_conflicts", true, true, true},
        {"insert_layer_lock", true, true},
        {"delete_layer_lock", true, true},
        {"delete_user_layer_lock", false, true},
        {"update_layer_lock", true, true}}},
      {"state_locks",
       {{"check_state_lock_conflicts", true, true, true},
        {"insert_state_lock", true, true},
        {"delete_state_lock", true, true},
        {"delete_user_state_lock", false, true}}},
      {"table_locks",
       {{"check_table_lock_conflicts", true, true, true},
        {"insert_table_lock", true, true},
        {"insert_table_locks", true, true},
        {"delete_table_lock", true, true},
        {"delete_user_table_lock", false, true}}},
      {"object_locks",
       {{"check_object_lock_conflicts", true, true, true},
        {"insert_object_lock", true, true},
        {"delete_object_lock", true, true},
        {"delete_user_object_lock", false, true}}},
      {"change_stamps", {{"update_last_modified", true, true}, {"vyr_updt_lmod", false, true}}},
      {"lineage_stamps", {{"ins_last_lineage_mod", false, true}}},
      {"row_ids", {{"next_row_id", true, true}}},
      {"xml",
       {{"vyr_xmlidxtag_ins", true, true},
        {"vyr_xmlidxtag_upd", true, true},
        {"vyr_xmlidxtag_del", true, true},
        {"vyr_xmlidx_ins", true, true},
        {"vyr_xmlidx_del", true, true},
        {"vyr_xmlidx_upd", true, true},
        {"vyr_xmlcols_del", true, true},
        {"vyr_xmlcols_ins", true, true},
        {"vyr_xmlcols_upd", true, true}},
       {"vyr_xmltags_ins", "vyr_xmltags_del", "vyr_xmltags_upd"}},
      // Emptying a pooled table is the pool's own step, never a login's; it stays when a
      // run fails.
      {"logfile_pool",
       {{"vyr_logfile_pool_truncate_by_id", false, false, false, false},
        {"vyr_logfile_pool_get_id", true, true},
        {"vyr_logfile_pool_release_id", false, true}}},
      {"archives", {{"vyr_archives_def_delete", false, true}, {"vyr_archives_def_insert", false, true}}},
      {"layer_stats",
       {{"vyr_lyr_stats_delete", true, true}, {"vyr_lyr_stats_insert", true, true}, {"vyr_lyr_stats_update", true, true}}},
  };
  return families;
}

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_instance_stored_procedures_exists(DB_INSTANCE* inst, void* check) {
  if (!inst) return QO_INVALID_POINTER;
  // The check flag: 0 answers "current" without asking.
  if (!check || *static_cast<const int32_t*>(check) == 0) return 0;
  int32_t release = 0;
  // A failed check asks for the installation.
  if (procedures_release(inst, &release) != 0) return 1;
  return release < kProcedureRelease ? 1 : 0;
}

int DB_instance_stored_procedures_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  if (!inst) return QO_INVALID_POINTER;
  std::vector<std::u16string> created;
  // The Java routines come first; an archive that could not be installed is no failure
  // of the rest. They are external routines, which a failed run's DROP PROCEDURE does
  // not reach: their own step drops them after its own failure.
  std::vector<std::u16string> java;
  const int java_rc = S_create_java_functions(inst, &java);
  if (java_rc != 0 && java_rc != QO_SUCCESS_WITH_INFO) return java_rc;
  for (const RoutineFamily& family : db_routine_families())
    if (int rc = create_family(inst, family, &created)) return rc;
  if (!SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->primary, true))) return QO_DB_IO_ERROR;
  return 0;
}

}  // extern "C"
