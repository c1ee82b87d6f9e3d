// Rasters shared by rows and states, and the raster ids a versioned operation lets go
// collected into temporary log files, on DB2: the shared bodies with DB2's log files
// and statement texts.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "catalog/db2_primary_calls.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "logfile/db2_log.h"
#include "raster_store/db2_raster_logs.h"

#include "raster_store/db2_raster_columns.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/cli/raster_store/raster_id_logs.h"
#include "vyr/common/cursor.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The instance parameter goes unused and stands here so the function fits the policy's slot. Names
// are joined as they are, without quotes: owner GIS and table ROADS give GIS.ROADS.
Text registered_name(DB_INSTANCE*, const DB_REGINFO& reg) {
  return vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
}

// The ids of `column`: from the log file's own table under the condition, or from a
// derived table the caller wrote whole.
int add_ids(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* from,
            const VYRWCHAR* condition, int64_t*) {
  // A null and an empty `from` mean the same. With a `from`, `condition` is not looked at, so the
  // caller must already have put its restriction inside that text. The last parameter has no name
  // and nothing is written through it.
  if (!from || !from[0]) return db_log_add_user_ids_sql(inst, descriptor, column, nullptr, condition);
  // DISTINCT keeps a raster id held by several rows from entering the log more than once. `column`
  // must not be null here, since a string is built from it.
  return db_log_add_ids_by_query(inst, descriptor, u"SELECT DISTINCT " + Text(column) + u" FROM " + Text(from));
}

// The tables by their own names, each qualifying its column.
Text orphan_query(const Text& ras, const Text& log_rows, const Text& business, const Text& adds, const Text& col) {
  // An id comes back when the log lists it, the raster table has it, and neither other table
  // refers to it. With 4, 7 and 9 logged, 7 held by a business row and 9 by an adds row, the query
  // returns 4 alone. NOT EXISTS with an equality is used because a null in the column simply
  // matches nothing; with NOT IN a single null would make the test fail for every raster.
  return u"SELECT raster_id FROM " + ras + u" WHERE raster_id IN (" + log_rows + u") AND NOT EXISTS (SELECT " + col +
         u" FROM " + business + u" WHERE " + business + u"." + col + u" = " + ras +
         u".raster_id) AND NOT EXISTS (SELECT " + col + u" FROM " + adds + u" WHERE " + adds + u"." + col + u" = " +
         ras + u".raster_id)";
}

// The one set of DB2 texts and calls that the functions below hand to the shared bodies.
const vyr::cli::RasterIdLogPolicy& id_log_policy() {
  // Built on the first call and kept for the life of the process, so callers may hold the
  // reference. The entries are matched to the policy's fields by position: a new one must go in at
  // the place where the struct declares it.
  static const vyr::cli::RasterIdLogPolicy policy{
      &db2_primary_calls(),
      [](const VYRWCHAR* column) { return vyr::core::wstr(column); },
      registered_name,
      [](DB_INSTANCE* inst, const DB_LOGFILE_INFO* log) { return db_log_data_table(inst, *log); },
      [](const QO_RASTERCOLUMN&, const Text& column_sql) { return column_sql; },
      add_ids,
      nullptr,
      db_instance_set_cursor_xerr,
      orphan_query,
  };
  return policy;
}

// Works out the three table names the scan needs, from the column record and the registration.
// Building them allocates, which is why the caller wraps this in a handler for std::bad_alloc.
int orphans_by_log(DB_INSTANCE* inst, const DB_REGINFO& reg, const QO_RASTERCOLUMN& column, const DB_LOGFILE_INFO& log,
                   int32_t commit) {
  // The adds table named by owner alone: it qualifies a column of the text.
  const Text adds = db_make_adds_table_name(nullptr, reg.registration_id, u"", vyr::core::wstr(reg.owner));
  return vyr::cli::db_delete_orphan_rasters_by_log(id_log_policy(), inst, column, log,
                                                   db_raster_side_table(column, vyr::cli::RasterSideTable::raster),
                                                   registered_name(inst, reg), adds, commit);
}

}  // namespace

int db_rastercolumn_delete_orphan_rasters_by_log(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                 const QO_RASTERCOLUMN* column, const DB_LOGFILE_INFO* log,
                                                 int32_t commit) {
  // Returned directly, because reporting the failure needs an instance and that may be the missing
  // pointer.
  if (!inst || !registration || !column || !log) return QO_INVALID_POINTER;
  int rc = 0;
  try {
    rc = orphans_by_log(inst, *registration, *column, *log, commit);
  } catch (const std::bad_alloc&) {
    // Turned into a code, so running out of memory is reported by the same path as a database
    // failure.
    rc = QO_OUT_OF_MEMORY;
  }
  return db_raster_export_failure(inst, "db_rastercolumn_delete_orphan_rasters_by_log error %d\n", rc);
}

// The stream form adds nothing to the test itself; it borrows the stream's instance and moves the
// place where the caller finds the error.
int db_is_raster_multiply_used(DB_STREAM* stream, const Text& business, const Text& adds, const VYRWCHAR* selected,
                               const VYRWCHAR* raster_column, int32_t raster_id, bool prepare,
                               vyr::odbc::CliCursor* cursor, bool* used) {
  if (!stream) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  // The first argument is an instance, so overload resolution picks the function below and this is
  // not a recursion.
  const int rc = db_is_raster_multiply_used(inst, business, adds, selected, raster_column, raster_id, prepare, cursor,
                                            used);
  // The test records its failure on the instance, while a caller holding a stream looks at the
  // stream. Done on failure only, so a successful test leaves the stream's error as it was.
  if (rc != 0) db_stream_take_instance_error(inst, stream);
  return rc;
}

// A loop over many rasters passes `prepare` true for the first id and false for the rest, with the
// same cursor. The table and column names belong to the prepared text, so a change in any of them
// needs `prepare` true again.
int db_is_raster_multiply_used(DB_INSTANCE* inst, const Text& business, const Text& adds, const VYRWCHAR* selected,
                               const VYRWCHAR* raster_column, int32_t raster_id, bool prepare,
                               vyr::odbc::CliCursor* cursor, bool* used) {
  const int rc = vyr::cli::db_is_raster_multiply_used(id_log_policy(), inst, business, adds, selected, raster_column,
                                                      raster_id, prepare, cursor, used, vyr::odbc::kCursorPrimary);
  return db_raster_export_failure(inst, "db_is_raster_multiply_used error %d\n", rc);
}

// Both lists hold state ids, but they belong to different tables: `deleted_states` goes with
// `deletes` and `added_states` with `adds`. The two vectors have the same type, so the compiler
// will not notice if they are swapped.
int db_raster_deleted_logfile_by_states(DB_INSTANCE* inst, const DB_REGINFO* registration, const Text& adds,
                                        const Text& deletes, const std::vector<int64_t>& deleted_states,
                                        const std::vector<int64_t>& added_states, DB_LOGFILE_INFO* log) {
  return vyr::cli::db_log_raster_ids_by_states(id_log_policy(), inst, registration, adds, deletes, deleted_states,
                                               added_states, log);
}

// Despite the name, the ids passed in are state ids; the ids collected into `log` are raster ids.
int db_raster_deleted_logfile_by_ids(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                     const std::vector<int64_t>& states, DB_LOGFILE_INFO* log) {
  return vyr::cli::db_log_raster_ids_by_query(id_log_policy(), inst, registration, table, states, log, nullptr);
}

// Two log files take part: `rows` is read for the row ids and `log` receives the raster ids.
// `rows` is const and `log` is not, which helps keep them apart at the call.
int db_raster_deleted_logfile_by_state_log(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                           const DB_LOGFILE_INFO* rows, int64_t state_id, DB_LOGFILE_INFO* log) {
  return vyr::cli::db_log_raster_ids_by_logfile(id_log_policy(), inst, registration, table, rows, state_id, log);
}

// `condition` is SQL text rather than a value, so it must be valid against the columns of `table`.
int db_raster_deleted_logfile_by_sql(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                     const Text& condition, DB_LOGFILE_INFO* log) {
  return vyr::cli::db_log_raster_ids_by_condition(id_log_policy(), inst, registration, table, condition, log);
}

}  // namespace vyr::db2
