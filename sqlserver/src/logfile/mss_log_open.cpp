// Open log files on SQL Server: opening by mode, the id buffers of the common rules
// written through the store, ids read back in rowsets, counting and sorting.
#include "catalog/mss_name_parse.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_exec.h"
#include "logfile/mss_log.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/log_open_mode.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

using Text = std::u16string;

// Ids asked for in one rowset: a log file with 250 ids arrives as 100, 100 and 50.
constexpr int32_t kFetchRows = 100;

// The ids of a log file, fetched in rowsets on the primary connection.
int open_reader(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, std::unique_ptr<vyr::common::Cursor>* out) {
  auto made = std::make_unique<vyr::odbc::CliCursor>();
  // The reference is taken before the pointer is moved and stays valid, because only ownership
  // changes hands and the cursor itself does not move. The caller holds the cursor even when the
  // statement fails.
  vyr::odbc::CliCursor& cursor = *made;
  *out = std::move(made);
  return cursor.prepareAndExecuteRowset(
      inst, nullptr, u"SELECT vyr_row_id FROM " + db_log_data_table(inst, log) + db_log_key_condition(log, u" WHERE "),
      kCursorPrimary, kFetchRows);
}

const vyr::common::LogFileReadPolicy kReadPolicy{open_reader, nullptr};

}  // namespace

const vyr::common::LogFileReadPolicy& db_log_read_policy() { return kReadPolicy; }

int db_log_copy_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target) {
  // Only a target that stores a data id gets the extra column. For target id 31 the statement
  // selects the constant 31 with each vyr_row_id of the source; otherwise the row ids go in alone.
  const bool keyed = vyr::common::db_log_has_data_id(target);
  const Text sql = u"INSERT INTO " + db_log_data_table(inst, target) + (keyed ? u" ( logfile_data_id," : u" (") +
                   u" vyr_row_id) SELECT " +
                   (keyed ? vyr::core::widen(std::to_string(target.data_id)) + u"," : Text()) + u" vyr_row_id FROM " +
                   db_log_data_table(inst, source) + db_log_key_condition(source, u" WHERE ");
  int rc = db_log_run(inst, sql);
  // A source or target reported as QO_LOG_NOEXIST counts as nothing copied, not as a failure.
  return rc == QO_LOG_NOEXIST ? 0 : rc;
}

int db_log_clear_by_id(DB_INSTANCE* inst, int32_t descriptor) {
  return vyr::cli::db_log_clear_by_id(inst, descriptor, db_log_calls());
}

int db_log_add_ids_by_query(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* from,
                            const VYRWCHAR* condition, int64_t* count) {
  // Set before the checks, so that each failing return leaves the count at zero.
  if (count) *count = 0;
  LogFileState* s = db_log_state(inst);
  LogFileEntry* e = vyr::common::db_log_entry_find(s, descriptor);
  if (!e) return QO_INVALID_LOG_DESCRIPTOR;
  if (e->mode == 0) return QO_LOGS_NOT_ENABLED;
  MssLogStore store(inst);
  // Ids still in the buffer must reach the table first. Otherwise NOT EXISTS would not see them,
  // and a later flush would write ids that this statement had already inserted.
  if (int rc = vyr::common::db_log_flush_entry(s, e, store)) return rc;
  const DB_LOGFILE_INFO& r = e->info;
  // The caller's column wins, then the layer's own column, then the row id column of the
  // registration. If the chosen one is empty, there is nothing to select.
  const Text id = column && *column ? Text(column)
                  : (r.flags & DB_LOG_LAYER) ? Text(r.column_name) : Text(r.reginfo.rowid_column);
  if (id.empty()) return QO_LOG_NO_ROWID_COLUMN;
  Text select;
  if (from && *from) {
    // With a FROM text of several tables a bare column could be ambiguous, so it is prefixed with
    // the log file's table: objectid becomes gis.ann.roads.objectid. A name that already has a
    // dot, such as r.objectid, is left as it is.
    const bool qualified = id.find(u'.') != Text::npos;
    select = u"SELECT DISTINCT " + (qualified ? id : Text(r.table_name) + u"." + id) + u" AS id FROM " + from;
  } else {
    select = u"SELECT DISTINCT " + id + u" AS id FROM " + Text(r.table_name);
  }
  // The condition is one expression of the engine's own code, kept whole by its brackets.
  if (condition && *condition) select += u" WHERE (" + Text(condition) + u")";
  // Ids already in the log file are passed over, so one of them fails none of the others.
  const Text table = db_log_data_table(inst, r);
  const bool keyed = vyr::common::db_log_has_data_id(r);
  const Text key = keyed ? vyr::common::db_decimal(r.data_id) : Text();
  // Null, zero and negative ids fail v.id > 0. If the query yields 0, 5, 5 and 9 and the log file
  // holds 5, only 9 is inserted and the count is 1. In a keyed table the check looks only at this
  // data id, so the same row id in another log file does not matter.
  const Text sql = u"INSERT INTO " + table + (keyed ? u" (logfile_data_id, vyr_row_id) SELECT " + key + u", v.id"
                                                     : Text(u" (vyr_row_id) SELECT v.id")) +
                   u" FROM (" + select + u") v WHERE v.id > 0 AND NOT EXISTS (SELECT 1 FROM " + table +
                   u" WHERE " + (keyed ? u"logfile_data_id = " + key + u" AND " : Text()) + u"vyr_row_id = v.id)";
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql, inst->logfile_cursor_kind);
  int32_t rows = 0;
  if (rc == 0) rc = cursor.executeCount(&rows);
  // A query that adds no id is a success with count 0.
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0 && count) *count = rows;
  return rc;
}

// Only the name is read from the given record; the rest of the result comes from a fresh lookup.
int db_log_full_record(DB_INSTANCE* inst, const DB_LOGFILE_INFO* in, DB_LOGFILE_INFO* out) {
  return DB_log_get_by_name(inst, in->name, out);
}

// Counts in the DBMS, limited by the key condition to the rows of this log file, so ids still
// waiting in a writer's buffer are not included.
int db_log_count_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& r, int64_t* count) {
  return db_fetch_int64(inst, u"SELECT count(*) FROM  " + db_log_data_table(inst, r) +
                                  db_log_key_condition(r, u" WHERE "),
                        count);
}

int db_log_count_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& r, int64_t* count) {
  return vyr::cli::db_log_count_ids(inst, r, count, db_log_calls());
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// Opening by mode is done by the shared code; this entry adds only the SQL Server calls.
int DB_log_open(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor) {
  return vyr::cli::db_log_open(inst, info, mode, descriptor, db_log_calls());
}

int DB_log_sort(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t* count) {
  return vyr::cli::db_log_sort(inst, name, count, db_log_calls());
}

}  // extern "C"
