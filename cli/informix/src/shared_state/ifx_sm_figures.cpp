// The store's figures of the engine's tables and the instance's count of live connections:
// a process row counts only while the session list holds its session, also before a purge.
#include "shared_state/ifx_sm_figures.h"

#include <climits>
#include <string>

#include "catalog/ifx_names.h"
#include "connection/ifx_single_values.h"
#include "shared_state/ifx_sm_store.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

// The session list's sessions: a row of an ended session is no connection.
constexpr char16_t kLiveSessions[] = u"spid in (select sid from sysmaster:informix.syssessions)";

// Object locks leave the switch for the last return, so a value outside the enumeration also reads
// as object_locks.
std::u16string_view counted_table(vyr::sm::SmCountedTable table) {
  switch (table) {
    case vyr::sm::SM_COUNT_PROCESSES: return u"process_information";
    case vyr::sm::SM_COUNT_LAYER_LOCKS: return u"layer_locks";
    case vyr::sm::SM_COUNT_LAYERS: return u"layers";
    case vyr::sm::SM_COUNT_REGISTRATIONS: return u"table_registry";
    case vyr::sm::SM_COUNT_STATE_LOCKS: return u"state_locks";
    case vyr::sm::SM_COUNT_TABLE_LOCKS: return u"table_locks";
    case vyr::sm::SM_COUNT_OBJECT_LOCKS: break;
  }
  return u"object_locks";
}

}  // namespace

// Both texts go into the SQL as they stand, so `table` must already be a full name and `condition`
// must come without its "where". COUNT(*) answers one row even for an empty table, which therefore
// reads as 0.
int db_table_get_row_count_where(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view condition,
                                 int64_t* count) {
  *count = 0;
  std::u16string sql = u"SELECT COUNT(*) FROM " + std::u16string(table);
  if (!condition.empty()) sql += u" where " + std::u16string(condition);
  return db_fetch_int64(inst, sql, count);
}

int db_table_get_row_count(DB_INSTANCE* inst, std::u16string_view table, int64_t* count) {
  return db_table_get_row_count_where(inst, table, u"", count);
}

int db_table_get_max_id(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view column, int64_t* id) {
  *id = 0;
  // MAX over an empty table is one row holding NULL, not a missing row.
  return db_fetch_int64(inst, u"SELECT MAX(" + std::u16string(column) + u") FROM " + std::u16string(table), id);
}

// Counts the rows as stored: for the process table this includes rows of ended sessions, which
// DB_instance_get_process_count leaves out.
int InformixSharedStateStore::row_count(DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  return db_table_get_row_count(inst, db_make_system_table_name(inst, counted_table(table)), count);
}

// The figure comes from the rows now in the table, not from a sequence: with ids 3, 7 and 9,
// deleting 9 makes the answer 7.
int InformixSharedStateStore::largest_id(DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  switch (which) {
    case vyr::sm::SM_LARGEST_LAYER_ID:
      return db_table_get_max_id(inst, db_make_system_table_name(inst, u"layers"), u"layer_id", id);
    case vyr::sm::SM_LARGEST_REGISTRATION_ID:
      return db_table_get_max_id(inst, db_make_system_table_name(inst, u"table_registry"), u"registration_id", id);
    case vyr::sm::SM_LARGEST_RASTERCOLUMN_ID:
      return db_table_get_max_id(inst, db_make_system_table_name(inst, u"raster_columns"), u"rastercolumn_id", id);
  }
  // Reached only for a value outside the three cases; *id is then left as the caller had it.
  return QO_INVALID_PARAM_VALUE;
}

}  // namespace vyr::informix

// The second parameter is ignored. *count is written on success only, so a caller must check the
// return before reading it.
extern "C" int DB_instance_get_process_count(DB_INSTANCE* inst, int32_t, int32_t* count) {
  using namespace vyr::informix;
  if (!inst || !count) return QO_INVALID_POINTER;
  // Held in 64 bits so that the range test sees the full value: 2147483647 passes, 2147483648 is
  // refused.
  int64_t rows = 0;
  // The filter drops process rows whose spid is no longer in the server's session list, so the
  // result does not depend on a purge having run.
  const int rc = db_table_get_row_count_where(inst, db_make_system_table_name(inst, u"process_information"),
                                              kLiveSessions, &rows);
  if (rc != 0) {
    const DB_XERR& x = inst->common.xerr;
    // The cast gives the variadic call the int that %d expects.
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", int(x.dbms_code), x.message,
                     x.text);
    return rc;
  }
  // A count past 32 bits is no count, never cut.
  if (rows > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  *count = static_cast<int32_t>(rows);
  return 0;
}
