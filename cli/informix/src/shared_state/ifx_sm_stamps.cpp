// Change stamps on Informix: tables_modified and lineages_modified read by the CLI
// family's stamp reads over Informix's tables and written by the stamp routines on the
// secondary connection; every stamp a local DATETIME of the server, kept in memory as
// 64-bit seconds.
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_time.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "shared_state/ifx_routine_calls.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/cli/shared_state/stamps.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

// The stamped tables by their rows' names, in SmStampIndex order.
constexpr const char16_t* kStampTables[SM_STAMP_COUNT] = {u"layers", u"table_registry", u"vyr_xml_columns",
                                                          u"raster_columns", u"vyr_archives"};

std::u16string stamp_table(const DB_INSTANCE* inst, std::u16string_view name) {
  if (name == u"VYR_lineages_modified") return db_make_system_table_name(inst, u"lineages_modified");
  return db_make_system_table_name(inst, u"tables_modified");
}

// Informix keeps names folded: the rows' names compare without case.
int compare(const DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) {
  return vyr::core::wequal_nocase(vyr::core::wstr(a), vyr::core::wstr(b)) ? 0 : 1;
}
// Read on the secondary connection: committed stamps, whatever the user's transaction holds.
int32_t secondary_reads(const DB_INSTANCE*) { return vyr::odbc::kCursorAutonomous; }

const vyr::cli::StampPolicy kStamps{kStampTables, stamp_table, db_timestamp_seconds, vyr::cli::db_seconds_timestamp,
                                    compare, secondary_reads};

}  // namespace

int InformixSharedStateStore::tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) {
  if (!inst || !stamps) return QO_INVALID_POINTER;
  return vyr::cli::db_tables_get_last_modified(kStamps, inst, stamps);
}

int InformixSharedStateStore::table_touch(DB_INSTANCE* inst, int32_t which, int64_t* when) {
  if (!inst || !when) return QO_INVALID_POINTER;
  if (which < 0 || which >= SM_STAMP_COUNT) return QO_INVALID_PARAM_VALUE;
  DB_instance_clear_xerr(inst);
  const std::u16string name = kStampTables[which];
  const int32_t pairs[] = {DB_CT_NSTRING, int32_t(name.size() + 1), DB_CT_DATE, 16};
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareParamsKind(inst, nullptr, db_routine_call_text(inst, u"update_last_modified", 2), 2, pairs,
                                    true, vyr::odbc::kCursorAutonomous);
  const SQL_TIMESTAMP_STRUCT ts = vyr::cli::db_seconds_timestamp(*when);
  if (rc == 0) rc = cursor.setWString(1, 0, name.c_str());
  if (rc == 0) rc = cursor.setDate(2, 0, &ts);
  if (rc == 0) rc = cursor.executeQuery();
  SQL_TIMESTAMP_STRUCT stored{};
  int ind = 0;
  if (rc == 0) rc = cursor.getDate(1, &ind, &stored);
  if (rc == 0 && ind) rc = QO_DB_IO_ERROR;
  if (int c = db_routine_finish(inst, cursor, rc)) return c;
  *when = db_timestamp_seconds(stored);
  return 0;
}

int InformixSharedStateStore::lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp,
                                                             int64_t* tree_stamp) {
  if (!inst || !stamp || !tree_stamp) return QO_INVALID_POINTER;
  if (!inst->system_tables) {
    *stamp = 1;
    *tree_stamp = 0;
    return 0;
  }
  return vyr::cli::db_lineage_time_last_modified_get(kStamps, inst, lineage, stamp, tree_stamp);
}

int InformixSharedStateStore::lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when) {
  if (!inst) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  return db_call_routine(inst, u"{call " + db_make_vyr_object_name(inst, u"ins_last_lineage_mod", false) + u"(?,?)}",
                         {routine_bigint(lineage), routine_time(when)}, nullptr);
}

}  // namespace vyr::informix
