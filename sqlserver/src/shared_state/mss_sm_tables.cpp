/*
 * Creates the shared-state tables, gives older lock tables their lock_time column and runs the
 * purge of dead connections. The creators hand a table name and the common fill factor to
 * db_create_system_table through one helper, and the upgrades share one ALTER TABLE helper. Only
 * the change-stamp table is also filled here, so its rows depend on its creation having succeeded.
 * Functions answer 0 or the code of the first step that failed, apart from two outcomes
 * deliberately counted as success: a column already there and a procedure without rows.
 */
#include "shared_state/mss_sm_tables.h"

#include <string>

#include "catalog/mss_dbms.h"
#include "catalog/mss_names.h"
#include "catalog/mss_procedures.h"
#include "catalog/mss_system_tables.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "shared_state/mss_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// A fill factor of 75 leaves a quarter of each index leaf page free when the index is built, so
// later inserts split fewer pages.
constexpr std::u16string_view kFillFactor = u"WITH FILLFACTOR = 75";
// SQL Server's answer when a column of that name is already there.
constexpr int32_t kColumnExistsNative = 2705;

int create(DB_INSTANCE* inst, const char* name, const DB_SYSTAB_STORAGE_CONFIG* st,
           const std::map<std::string, std::u16string>& more = {}) {
  return db_create_system_table(inst, {name, kFillFactor}, st, more);
}

int add_lock_time(DB_INSTANCE* inst, std::u16string_view table) {
  // The default is what lets a NOT NULL column be added to a table that already holds rows; those
  // rows get the time of the ALTER.
  int rc = db_execute_immediate(inst,
                                u"ALTER TABLE " + db_make_systab_name(inst, table) +
                                    u" ADD lock_time DATETIME NOT NULL DEFAULT getdate()",
                                true, 1);
  // The DBMS code is looked at only after a failure, so an upgrade run twice answers 0 the second
  // time while other errors are passed on.
  return rc != 0 && inst->common.xerr.dbms_code == kColumnExistsNative ? 0 : rc;
}

}  // namespace

int db_layer_locks_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  int32_t level = 0;
  if (int rc = db_get_server_version_level(inst, &level)) return rc;
  // A server level of 1 gives INTEGER and 2 gives BIGINT; if the level can't be read, no table is
  // created.
  return create(inst, "VYR_layer_locks", st, {{"envelope_type", level <= 1 ? u"INTEGER" : u"BIGINT"}});
}

int db_state_locks_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return create(inst, "VYR_state_locks", st);
}

int db_table_locks_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return create(inst, "VYR_table_locks", st);
}

int db_object_locks_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return create(inst, "VYR_object_locks", st);
}

int db_process_information_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return create(inst, "VYR_process_information", st);
}

int db_lineages_modified_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  return create(inst, "VYR_lineages_modified", st);
}

int db_tables_modified_table_create(DB_INSTANCE* inst, const DB_SYSTAB_STORAGE_CONFIG* st) {
  if (int rc = create(inst, "VYR_tables_modified", st)) return rc;
  // The announced tables by their bare names, as the stamp readers look them up.
  const std::u16string rows[] = {u"VYR_layers",
                                 u"VYR_table_registry",
                                 u"VYR_archives",
                                 db_name_fold_case(inst, u"VYR_xml_columns"),
                                 u"VYR_raster_columns",
                                 u"HISTORICAL_ARCHIVES"};
  const std::u16string table = db_make_systab_name(inst, u"VYR_tables_modified");
  // The names are fixed texts without apostrophes, so they go between the quotes as they are.
  // getdate() gives each table a first stamp, since the stamp reader answers -37 when a row is
  // missing.
  for (const std::u16string& row : rows)
    if (int rc = db_execute_immediate(inst, u"INSERT INTO " + table + u" VALUES ('" + row + u"',getdate())", true, 1))
      return rc;
  return 0;
}

int db_layer_locks_table_upgrade(DB_INSTANCE* inst) { return add_lock_time(inst, u"VYR_layer_locks"); }
int db_state_locks_table_upgrade(DB_INSTANCE* inst) { return add_lock_time(inst, u"VYR_state_locks"); }
int db_table_locks_table_upgrade(DB_INSTANCE* inst) { return add_lock_time(inst, u"VYR_table_locks"); }
int db_object_locks_table_upgrade(DB_INSTANCE* inst) { return add_lock_time(inst, u"VYR_object_locks"); }

int SqlServerSharedStateStore::lock_and_process_tables_purge(DB_INSTANCE* inst) {
  // Cleared before the early return, so a skipped purge leaves no older error behind.
  vyr_xerr_clear(&inst->common.xerr);
  if (!inst->installed || inst->read_only) return 0;
  // The procedure's own transaction is the whole unit of work on the autonomous
  // connection; the caller's transaction neither holds nor delays it.
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, u"{call " + db_make_systab_name(inst, u"VYR_purge_processes") + u"}",
                          kCursorAutonomous);
  if (rc == 0) rc = cursor.execute();
  // The procedure need not return rows, so running out of them is success.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

}  // namespace vyr::sqlserver
