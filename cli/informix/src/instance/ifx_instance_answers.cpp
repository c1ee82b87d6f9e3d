// The instance services Informix answers with a fixed result, as the rest of the CLI
// family does: one instance a database (no instances table), no collection types, no
// version constraints, no recycle bin. (The other instances and the spatial types are
// the common groups one_instance_a_database and no_own_spatial_types.) And the check
// that every table of the engine is there.
#include <string>

#include "catalog/ifx_log_names.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

// The engine's tables the check names, in its order; the log-file pool sits between the
// XML tags and DBTUNE.
constexpr const char16_t* kCheckedBefore[] = {
    u"layers",   u"spatial_references", u"table_registry",    u"versions",          u"geometry_columns",
    u"raster_columns", u"states",       u"state_lineages",    u"lineages_modified", u"mvtables_modified",
    u"metadata", u"locators",           u"server_config",     u"column_registry",   u"vyr_xml_index_tags"};
constexpr const char16_t* kCheckedAfter[] = {u"dbtune", u"vyr_layer_stats"};

}  // namespace

using namespace vyr::informix;

extern "C" {

int DB_instance_get_schema_name(DB_INSTANCE* inst, VYRWCHAR* name) {
  if (!inst || !name) return QO_INVALID_POINTER;
  vyr::core::wcopy(name, IFX_NAME_LEN, db_admin_name());
  return 0;
}

int DB_instance_has_dbs_tables(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_instances_table_exists(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_instances_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*) {
  return inst ? 0 : QO_INVALID_POINTER;
}
int DB_instance_scan(DB_INSTANCE* inst, int32_t, DB_INSTANCE_INFO*) { return inst ? QO_NO_MORE_ROWS : QO_INVALID_POINTER; }
int DB_instance_instancename_exists(DB_INSTANCE* inst) { return inst ? 1 : QO_INVALID_POINTER; }
int DB_instance_system_multiset_create(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_system_multiset_exists(DB_INSTANCE* inst) { return inst ? 0 : QO_INVALID_POINTER; }
int DB_instance_enforce_version_constraints(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG*, int32_t) {
  return inst ? QO_FUNCTION_NOT_SUPPORTED : QO_INVALID_POINTER;
}
int DB_instance_disable_version_constraints(DB_INSTANCE* inst) {
  return inst ? QO_FUNCTION_NOT_SUPPORTED : QO_INVALID_POINTER;
}

// The modified-tables table of every release is the current one.
int DB_instance_modified_table_upgrade(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  return 0;
}

// One statement over every table of the engine, prepared on the primary connection and
// never run; then the shared-state tables.
int DB_instance_system_tables_exists(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  std::u16string sql = u"SELECT 1 FROM ";
  for (const char16_t* t : kCheckedBefore) sql += db_make_system_table_name(inst, t) + u", ";
  sql += db_make_logfile_pool_table_name(inst);
  for (const char16_t* t : kCheckedAfter) sql += u", " + db_make_system_table_name(inst, t);
  {
    vyr::odbc::CliCursor cursor;
    if (cursor.prepare(inst, nullptr, sql, vyr::odbc::kCursorPrimary) != 0) {
      db_cli_set_instance_xerr(inst, cursor.lastError());
      return QO_DB_IO_ERROR;
    }
  }
  return DB_instance_shared_memory_exists(inst);
}

}  // extern "C"

extern "C" {

// A state's rows of mvtables_modified go with the state: unflagging has nothing to do.
int DB_state_unflag_modified_mvtables(DB_INSTANCE*, const DB_STATE_INFO*) { return 0; }
int DB_state_list_unflag_modified_mvtables(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*) {
  return 0;
}

// Informix keeps no recycle bin of dropped tables: nothing to purge.
int DBS_user_purge_recyclebin(DB_INSTANCE*) { return 0; }

}  // extern "C"

extern "C" {

// A plug-in thread serves its requests on a copy of the connection: nothing to set up.
int DB_initialize_new_thread(DB_INSTANCE*) { return 0; }

// The database's version text is not read on this build: the fixed text says so.
int DB_database_version_get(DB_INSTANCE*, VYRWCHAR* version) {
  if (!version) return QO_INVALID_POINTER;
  vyr::core::wcopy(version, 32, u"To be implemented.");
  return 0;
}

}  // extern "C"
