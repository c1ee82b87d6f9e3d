// Open log files and whole log files by name on DB2: opening by mode, look-ups, the
// rights others get, ids read back in blocks, counts, copies, duplicates removed, and
// the set operations that run entirely in the DBMS.
#include <memory>

#include "catalog/db2_grants.h"
#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "logfile/db2_log_condition.h"
#include "logfile/db2_log.h"
#include "shared_state/db2_procedures.h"
#include "vyr/backend_api.h"
#include "vyr/cli/logfile/log_catalogue_query.h"
#include "vyr/cli/logfile/log_keys.h"
#include "vyr/cli/logfile/log_purges.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {
namespace {

using Text = std::u16string;

bool same_log_table(DB_INSTANCE* inst, const VYRWCHAR* written, const VYRWCHAR* stored) {
  TableName a, b;
  const Text user = db_log_user(inst);
  return db_parse_table_name(inst, written, user, true, &a) == 0 &&
         db_parse_table_name(inst, stored, user, true, &b) == 0 &&
         db_compare_names(a.database.c_str(), b.database.c_str()) == 0 &&
         db_compare_names(a.owner.c_str(), b.owner.c_str()) == 0 &&
         db_compare_names(a.table.c_str(), b.table.c_str()) == 0;
}

std::unique_ptr<vyr::common::LogFileStore> make_store(DB_INSTANCE* inst) { return std::make_unique<Db2LogStore>(inst); }

int names_equal(const DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(a, b) == 0; }

// Each id once, the row inserted first kept; rows of other log files in the same table
// are never touched.
int remove_duplicates(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  const Text table = db_log_data_table(inst, log);
  return db_log_run(inst, u"DELETE FROM " + table + u" LF1_ WHERE" + db_log_key_condition(log, u" LF1_.") +
                              (vyr::common::db_log_has_data_id(log) ? u" AND" : u"") +
                              u" LF1_.rowid > (SELECT min(LF2_.rowid) FROM " + table + u" LF2_ WHERE" +
                              db_log_key_condition(log, u" LF2_.") +
                              (vyr::common::db_log_has_data_id(log) ? u" AND" : u"") +
                              u" LF1_.vyr_row_id = LF2_.vyr_row_id)");
}

int grant_select(DB_INSTANCE* inst, const Text& table, const VYRWCHAR* user, bool grant) {
  return db_grant_execute(inst, "SELECT", table, user, grant, false);
}

// Others who make log files of the owner's take their ids from its sequence.
int grant_sequence(DB_INSTANCE* inst, const Text& owner, const VYRWCHAR* user, bool grant) {
  const int rc = db_grant_execute(inst, "USAGE", u"SEQUENCE " + owner + u".vyr_logfile_lid_gen", user, grant, false);
  return rc == QO_OBJECT_EXISTS ? 0 : rc;
}

// The distinct ids of a log file, fetched in blocks on the autonomous connection.
int open_reader(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, std::unique_ptr<vyr::common::Cursor>* out) {
  return vyr::cli::db_log_open_id_reader(inst, log, db_log_data_table(inst, log), vyr::odbc::kCursorAutonomous,
                                         kLogBlockRows, out);
}

const vyr::common::LogFileReadPolicy kReadPolicy{open_reader,
                                                 [](DB_INSTANCE* inst) { (void)db_autonomous_commit(inst); }};

}  // namespace

const vyr::common::LogFileReadPolicy& db_log_read_policy() { return kReadPolicy; }
const vyr::common::LogFileCombinePolicy& db_log_combine_policy() {
  return vyr::cli::log_combine_policy<db_log_calls>();
}

const vyr::cli::LogFileCalls& db_log_calls() {
  static const vyr::cli::LogFileCalls calls = [] {
    vyr::cli::LogFileCalls c{db_log_begin,
                             db_log_parse_name,
                             db_log_same_name,
                             db_log_may_write,
                             db_log_user,
                             names_equal,
                             db_log_state,
                             make_store,
                             same_log_table,
                             vyr::cli::log_catalogue_query<db_log_user, db_log_catalogue, db_log_registration_table>,
                             db_log_list_entries,
                             db_log_catalogue,
                             db_log_data_table,
                             db_log_is_open,
                             db_log_clear_data,
                             db_log_delete_by_name,
                             db_log_copy_rows,
                             db_log_count_rows,
                             u"logfile_name = ?",
                             u"logfile_data_id = ",
                             u"registration_id = "};
    c.remove_duplicates = remove_duplicates;
    c.grant_select = grant_select;
    c.grant_more = grant_sequence;
    c.run = db_log_run;
    c.shared_table = db_log_shared_table;
    c.session_table = db_log_session_table;
    c.pool_release = db_log_pool_release_table;
    c.temporary_condition = db_log_temporary_condition();
    c.standalone_prefix = u"VYR_LOGDATA";
    c.session_prefix = u"VYR_SESSION";
    return c;
  }();
  return calls;
}

int db_log_copy_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target) {
  return vyr::cli::db_log_copy_ids(inst, source, target, db_log_calls());
}

int db_log_count_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& r, int64_t* count) {
  *count = 0;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecute(inst, nullptr,
                                    u"SELECT count(DISTINCT vyr_row_id) FROM " + db_log_data_table(inst, r) +
                                        db_log_key_condition(r, u" WHERE "),
                                    vyr::odbc::kCursorAutonomous);
  int null = 0;
  if (rc == 0) rc = cursor.getInt64(1, &null, count);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0) return cursor.commit() == 0 ? 0 : QO_DB_IO_ERROR;
  cursor.rollback();
  return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : QO_DB_IO_ERROR;
}

int db_log_count_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& r, int64_t* count) {
  return vyr::cli::db_log_count_ids(inst, r, count, db_log_calls());
}

// Where a log file keeps its ids is read from the connection's list or the catalogue,
// never taken from the caller's record: a client's record names no table that SQL runs on.
int db_log_full_record(DB_INSTANCE* inst, const DB_LOGFILE_INFO* in, DB_LOGFILE_INFO* out) {
  return DB_log_get_by_name(inst, in->name, out);
}

int db_log_add_ids_by_query(DB_INSTANCE* inst, int32_t descriptor, const std::u16string& select) {
  LogFileState* s = db_log_state(inst);
  LogFileEntry* e = vyr::common::db_log_entry_find(s, descriptor);
  if (!e) return QO_INVALID_LOG_DESCRIPTOR;
  if (e->mode == 0) return QO_LOGS_NOT_ENABLED;
  Db2LogStore store(inst);
  if (int rc = vyr::common::db_log_flush_entry(s, e, store)) return rc;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepareAndExecuteRowset(inst, nullptr, select, vyr::odbc::kCursorPrimary, kLogBlockRows);
  while (rc == 0) {
    int64_t id = 0;
    int null = 0;
    rc = cursor.getInt64(1, &null, &id);
    if (rc == 0 && null != vyr::common::kCursorNull) rc = vyr::common::db_log_buffer_take_id(s, e, id, store);
    if (rc == 0) rc = cursor.fetch();
  }
  if (rc == QO_NO_MORE_ROWS || rc == QO_LOG_NOEXIST) rc = 0;
  if (rc == 0) rc = vyr::common::db_log_flush_inserts(s, e, store);
  return rc;
}

int db_log_add_user_ids_sql(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* from,
                            const VYRWCHAR* where) {
  const LogFileEntry* e = vyr::common::db_log_entry_find(db_log_state(inst), descriptor);
  if (!e) return QO_INVALID_LOG_DESCRIPTOR;
  if (e->mode == 0) return QO_LOGS_NOT_ENABLED;
  const DB_LOGFILE_INFO& r = e->info;
  const Text id = column && *column ? Text(column) : Text(r.reginfo.rowid_column);
  if (id.empty()) return QO_LOG_NO_ROWID_COLUMN;
  Text sql = from && *from ? u"SELECT DISTINCT " + Text(r.table_name) + u"." + id + u" FROM " + from
                           : u"SELECT DISTINCT " + id + u" FROM " + Text(r.table_name);
  // The condition is one expression of the engine's own code, kept whole by its brackets.
  if (where && *where) sql += u" WHERE (" + Text(where) + u")";
  return db_log_add_ids_by_query(inst, descriptor, sql);
}

int db_log_add_ids_sql(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* from, const VYRWCHAR* where) {
  return db_log_add_user_ids_sql(inst, descriptor, nullptr, from, where);
}

}  // namespace vyr::db2

using namespace vyr::db2;

extern "C" {

int DB_log_open(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor) {
  return vyr::cli::db_log_open(inst, info, mode, descriptor, db_log_calls());
}

int DB_log_sort(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t* count) {
  return vyr::cli::db_log_sort(inst, name, count, db_log_calls());
}

int DB_log_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOGFILE_INFO* out) {
  return vyr::cli::db_log_get_by_name(inst, name, out, db_log_calls());
}

int DB_log_get_by_owner(DB_INSTANCE* inst, const VYRWCHAR* owner, DB_LOGFILE_INFO** out, int32_t* count) {
  return vyr::cli::db_log_get_by_owner(inst, owner, out, count, db_log_calls());
}

int DB_log_get_by_table(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_LOGFILE_INFO** out,
                        int32_t* count) {
  return vyr::cli::db_log_get_by_table(inst, owner, table, out, count, db_log_calls());
}

int DB_log_grant_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return vyr::cli::db_log_grant_or_revoke(inst, owner, user, true, db_log_calls());
}

int DB_log_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return vyr::cli::db_log_grant_or_revoke(inst, owner, user, false, db_log_calls());
}

int DB_log_copy(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target) {
  return vyr::cli::db_log_copy(inst, source, target, db_log_calls());
}

}  // extern "C"
