// Life of a log file on Informix: the start and end of log files on a connection, their
// creation, opening, deletion and emptying, counts and copies, the removal of repeated
// ids, and the rights others get; the exports over the CLI family's operations.
#include <memory>

#include "catalog/ifx_log_names.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "connection/ifx_statement.h"
#include "logfile/ifx_log.h"
#include "shared_state/ifx_routine_calls.h"
#include "statement/ifx_grants.h"
#include "vyr/backend_api.h"
#include "vyr/cli/logfile/log_create.h"
#include "vyr/cli/logfile/log_operations.h"
#include "vyr/cli/logfile/log_catalogue_query.h"
#include "vyr/cli/logfile/log_keys.h"
#include "vyr/cli/logfile/log_purges.h"
#include "vyr/cli/logfile/log_rows.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {
namespace {

using Text = std::u16string;

// The bit may_read tests in the mask that DB_table_get_permissions fills: a mask of 3 holds it (3
// & 2 = 2), a mask of 5 does not (5 & 2 = 0).
constexpr int32_t kSelectRight = 2;
// Informix's answer for a routine that exists already.
constexpr int kFunctionExists = -673;

// Both names are parsed without a default owner, so a bare name falls to the current user before
// the comparison. A name that does not parse matches nothing, not even the same text.
bool same_log_table(DB_INSTANCE* inst, const VYRWCHAR* written, const VYRWCHAR* stored) {
  IfxLogName a, b;
  return db_log_parse_name(inst, written, nullptr, &a) == 0 && db_log_parse_name(inst, stored, nullptr, &b) == 0 &&
         db_log_same_name(inst, a, b);
}

std::unique_ptr<vyr::common::LogFileStore> make_store(DB_INSTANCE* inst) { return std::make_unique<IfxLogStore>(inst); }

// Folds copies of both names, ASCII letters only: "Roads" equals "ROADS", while letters outside
// ASCII must match exactly. The instance plays no part, it is there for the slot in LogFileCalls.
int names_equal(const DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) {
  Text x = vyr::core::wstr(a), y = vyr::core::wstr(b);
  for (char16_t& c : x) c = vyr::core::ascii_lower(c);
  for (char16_t& c : y) c = vyr::core::ascii_lower(c);
  return x == y;
}

// The code is the caller's, the two texts are whatever the instance's error record holds at this
// moment, so call it before another statement can replace them.
void print_dbms_error(DB_INSTANCE* inst, int32_t code) {
  const DB_XERR& x = inst->common.xerr;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DBMS error code: %d\n%U\n%U\n", int(code), x.message, x.text);
}

// The SPL function that deletes the log file's repeated ids, made for its data table
// (a standalone table's made again and dropped after each use), then called with the
// log file's data id on the secondary connection.
int remove_duplicates(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  // Both the routine's name and its body are built by joining this name into SQL text, where
  // nothing can be bound, hence the check that follows.
  const Text table = db_log_data_table(inst, log);
  // Only tables the engine named become part of a routine's name and body.
  if (!db_plain_name(table, u":")) return QO_INVALID_PARAM_VALUE;
  // Without a data id the whole table belongs to one log file. That choice decides the routine's
  // suffix, its WHERE clause and whether it is dropped at the end.
  const bool standalone = !vyr::common::db_log_has_data_id(log);
  const Text function = db_log_setdelete_name(table, standalone);
  const Text text = db_log_setdelete_text(function, table, standalone);
  int rc = db_log_run(inst, text);
  // For a keyed table a routine that is already there is simply used again, as its text depends on
  // the table name alone. For a standalone table it is a leftover under the same name, so it is
  // dropped and made afresh; finding it gone by the time of the DROP is no obstacle.
  if (rc == kFunctionExists && standalone) {
    rc = db_log_run(inst, u"DROP FUNCTION " + function + u"(integer)");
    if (rc == 0 || rc == kRoutineMissing) rc = db_log_run(inst, text);
  }
  // kFunctionExists passes here on purpose: it is the normal answer from the second use of a keyed
  // table onwards.
  if (rc != 0 && rc != kFunctionExists) return rc == kNoRowTouched ? QO_LOG_NOEXIST : rc;
  int32_t answer = 0;
  // The data id is bound to the routine's one parameter. The standalone body never reads it, but
  // the signature stays the same, which is why both DROP statements name (integer).
  rc = db_run_routine(inst, u"{call " + function + u"(?)}", {routine_int(log.data_id)}, vyr::odbc::kCursorAutonomous,
                      &answer);
  // The routine catches its own SQL errors and returns their code, so the call itself can succeed
  // while the delete failed. With rc 0 and an answer of -100, the code is logged and rc becomes
  // QO_DB_IO_ERROR, which also turns the commit below into a rollback.
  if (rc == 0 && answer != 0) {
    print_dbms_error(inst, answer);
    rc = QO_DB_IO_ERROR;
  }
  // The transaction must end before the DROP: db_log_run commits on this same connection and would
  // otherwise make a half-finished delete permanent.
  const bool committed = SQL_SUCCEEDED(vyr::odbc::cli_end_transaction(inst->autonomous, rc == 0));
  // The result of the DROP is ignored, since the ids are already dealt with; a routine left behind
  // is replaced on the next use.
  if (standalone) db_log_run(inst, u"DROP FUNCTION " + function + u"(integer)");
  if (rc != 0) return rc;
  return committed ? 0 : QO_DB_IO_ERROR;
}

// Serves grants and revokes alike, by the last argument. Two answers are put in log-file terms: no
// row touched means there is no such log table, missing permissions mean log files are not enabled
// for this user; other codes pass unchanged.
int grant_select(DB_INSTANCE* inst, const Text& table, const VYRWCHAR* user, bool grant) {
  const int rc = db_grant_privileges(inst, "SELECT", table, vyr::core::wstr(user), grant, false);
  return rc == kNoRowTouched ? QO_LOG_NOEXIST : rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : rc;
}

// Readers of the owner's log files read its id sequence too.
int grant_sequence(DB_INSTANCE* inst, const Text& owner, const VYRWCHAR* user, bool grant) {
  // QO_OBJECT_EXISTS counts as success here, whereas grant_select alone would hand it to the
  // caller.
  const int rc = grant_select(inst, owner + u"_vyr_logfile_lid_gen", user, grant);
  return rc == QO_OBJECT_EXISTS ? 0 : rc;
}

// The distinct ids of a log file, fetched in blocks on the secondary connection.
int open_reader(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, std::unique_ptr<vyr::common::Cursor>* out) {
  return vyr::cli::db_log_open_id_reader(inst, log, db_log_data_table(inst, log), vyr::odbc::kCursorAutonomous,
                                         kLogBlockRows, out);
}

// The second entry ends the read by committing on the secondary connection, where open_reader's
// cursor runs. Its result is discarded, so a failure there is not reported.
const vyr::common::LogFileReadPolicy kReadPolicy{
    open_reader, [](DB_INSTANCE* inst) { (void)vyr::odbc::cli_end_transaction(inst->autonomous, true); }};

}  // namespace

// The two suffixes keep the keyed and the standalone routine apart: "ann.t7" gives
// "ann.t7_setdelete" or "ann.t7_setdelete_sa". Creation, call and DROP in remove_duplicates all
// rely on this one result.
std::u16string db_log_setdelete_name(const std::u16string& table, bool standalone) {
  return table + (standalone ? u"_setdelete_sa" : u"_setdelete");
}

// Every row whose internal rowid is above the smallest rowid of the same id is deleted;
// in a table with data ids only the given log file's rows are looked at.
std::u16string db_log_setdelete_text(const std::u16string& function, const std::u16string& table, bool standalone) {
  // The exception block covers the whole loop, so the first SQL error ends the routine and its
  // code becomes the return value. row_id is only a target for the SELECT and is not used
  // afterwards.
  const Text head = u"CREATE FUNCTION " + function +
                    u"( updated_id integer)                     RETURNING integer;                     DEFINE row_id "
                    u"bigint;                     DEFINE sql_code integer;                     DEFINE isam integer;    "
                    u"                 LET row_id = 0;                     LET sql_code = 0;                     LET "
                    u"isam = 0;                     BEGIN                     ON EXCEPTION SET sql_code, isam          "
                    u"            return sql_code;                     END EXCEPTION;                     FOREACH "
                    u"delete_cursor FOR                     SELECT LF1_.vyr_row_id INTO row_id                     FROM " +
                    table + u" LF1_                    WHERE ";
  // Deleting at the cursor's position removes exactly the row just fetched, without testing the
  // condition again. sql_code is still the initial 0 when the loop ends normally, which
  // remove_duplicates reads as success.
  const Text tail = u"                     DELETE FROM " + table +
                    u" WHERE CURRENT OF delete_cursor;                     END FOREACH;                     END        "
                    u"             RETURN sql_code;                    END FUNCTION;";
  // With id 7 at rowids 257, 258 and 300 the minimum is 257, so 258 and 300 go and one row stays.
  // An id stored once equals its own minimum and is kept.
  if (standalone)
    return head + u"LF1_.rowid > (select MIN(LF2_.rowid) from " + table +
           u" LF2_                                  where LF2_.vyr_row_id = LF1_.vyr_row_id)" + tail;
  // The data id is tested in the inner query as well as the outer one. If log file 3 holds id 7 at
  // rowid 10 and log file 4 holds it at rowid 20, the minimum for log file 4 is 20 and its row
  // stays; without the inner test it would be 10 and log file 4 would lose the id.
  return head + u"LF1_.logfile_data_id = updated_id                     AND LF1_.rowid > (select MIN(LF2_.rowid) from " +
         table +
         u" LF2_                                  where LF2_.logfile_data_id = updated_id AND                          "
         u"              LF2_.vyr_row_id = LF1_.vyr_row_id)" +
         tail;
}

const vyr::common::LogFileReadPolicy& db_log_read_policy() { return kReadPolicy; }
const vyr::common::LogFileCombinePolicy& db_log_combine_policy() {
  return vyr::cli::log_combine_policy<db_log_calls>();
}

const vyr::cli::LogFileCalls& db_log_calls() {
  // Built once, on the first call, then shared by all connections, so it must hold nothing that
  // belongs to one instance.
  static const vyr::cli::LogFileCalls calls = [] {
    // These entries go by position and must follow the member order of LogFileCalls. The three
    // conditions at the end are all strings, so the compiler would not notice two of them swapped.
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
    // True for even flags: 4 matches, 5 does not.
    c.temporary_condition = u"  MOD(flags,2) = 0 ";
    c.standalone_prefix = u"vyr_logdata";
    c.session_prefix = u"vyr_session";
    return c;
  }();
  return calls;
}

// This function is itself an entry in the table it passes on. That does not recurse, because
// building the table only stores the address.
int db_log_delete_by_name(DB_INSTANCE* inst, const VYRWCHAR* name) {
  return vyr::cli::db_log_delete_named(inst, name, db_log_calls());
}

int db_log_empty_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) {
  return vyr::cli::db_log_empty_own_table(inst, log, db_log_calls());
}

// A shared log file's rows go by its data id.
int db_log_clear_data(DB_INSTANCE* inst, const std::u16string& owner, DB_LOGFILE_INFO* log) {
  // Only the shared table needs a condition: it holds the rows of other log files too, and a
  // DELETE without the data id would empty them all.
  if (vyr::common::db_log_in_own_table(*log)) return db_log_empty_table(inst, *log);
  return db_log_run(inst, u"DELETE FROM " + db_log_shared_table(inst, owner) + u" WHERE logfile_data_id = " +
                              db_log_number(log->data_id));
}

int db_log_copy_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target) {
  return vyr::cli::db_log_copy_ids(inst, source, target, db_log_calls());
}

// Counts distinct ids, so repeats not yet removed do not inflate the result: rows 5, 5 and 9 give
// 2. The count is set to 0 first and so is defined on failure too.
int db_log_count_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& r, int64_t* count) {
  *count = 0;
  const bool keyed = vyr::common::db_log_has_data_id(r);
  const Text sql = u"SELECT count(DISTINCT vyr_row_id)  FROM  " + db_log_data_table(inst, r) + u" " +
                   (keyed ? Text(u" WHERE logfile_data_id = ?") : Text());
  const int32_t pairs[] = {DB_CT_INTEGER, 4};
  vyr::odbc::CliCursor cursor;
  int rc = 0;
  // Only the keyed statement has a placeholder and needs preparing and binding. Each step runs
  // only if the one before succeeded, so rc keeps the first error.
  if (keyed) {
    rc = cursor.prepareParamsKind(inst, nullptr, sql, 1, pairs, true, vyr::odbc::kCursorAutonomous);
    if (rc == 0) rc = cursor.setInt(1, 0, r.data_id);
    if (rc == 0) rc = cursor.executeQuery();
  } else {
    rc = cursor.prepareAndExecute(inst, nullptr, sql, vyr::odbc::kCursorAutonomous);
  }
  int null = 0;
  if (rc == 0) rc = cursor.getInt64(1, &null, count);
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  // The commit closes the read on the secondary connection. If it fails the caller gets an error
  // even though the count is already filled in.
  if (rc == 0) return cursor.commit() == 0 ? 0 : QO_DB_IO_ERROR;
  // A reference into the cursor, so the error is logged before the rollback, which could overwrite
  // it.
  const vyr::common::CursorError& e = cursor.lastError();
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_log_count: %d, %U\nDB_log_count: %U\n", e.native,
                   vyr::core::widen(e.sqlstate).c_str(), e.message.c_str());
  cursor.rollback();
  // The caller learns only whether permission was missing; every other failure becomes
  // QO_DB_IO_ERROR, with the details in the log.
  return rc == QO_NO_PERMISSIONS ? QO_LOGS_NOT_ENABLED : QO_DB_IO_ERROR;
}

// Where a log file keeps its ids is read from the connection's list or the list table,
// never taken from the caller's record.
int db_log_full_record(DB_INSTANCE* inst, const DB_LOGFILE_INFO* in, DB_LOGFILE_INFO* out) {
  return DB_log_get_by_name(inst, in->name, out);
}

const vyr::common::LogFileExportPolicy& db_log_policy() {
  // The first entry returns the address of the instance's state pointer, not the pointer, so the
  // common code can set it as well as read it.
  static const vyr::common::LogFileExportPolicy policy{
      [](DB_INSTANCE* inst) -> LogFileState** { return &inst->log_state; },
      db_log_session_tag,
      [](DB_INSTANCE* inst) -> const DB_SERVER_CONFIG* { return inst->server_config; },
      [](DB_INSTANCE* inst) {
        // A failed purge is logged and goes no further.
        if (int rc = db_log_purge_logfiles(inst, false, db_log_user(inst)))
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "Error purging logfiles (%d).\n", rc);
      },
      // Temporary names carry the user in single quotes.
      [](DB_INSTANCE* inst) { return db_quote(db_log_user(inst), u'\''); },
      vyr::common::log_store_of<IfxLogStore>,
      vyr::common::log_name_parses<IfxLogName, db_log_parse_name>,
      db_log_full_record,
      db_log_count_rows,
  };
  return policy;
}

namespace {

// For the log-file exports written once in common.
const vyr::common::LogFileRegistration kLogFiles(db_log_policy(), db_log_read_policy(), db_log_combine_policy());

// A reader that neither owns the log file nor administers the engine needs SELECT on
// the owner's list table, as the catalogue tells.
int may_read(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info) {
  IfxLogName n;
  if (db_log_parse_name(inst, info.name, nullptr, &n) != 0) return QO_INVALID_PARAM_VALUE;
  // The owner and the administrator pass before any catalogue lookup.
  if (db_log_may_write(inst, n.owner)) return 0;
  // The owner appears twice, as schema and as part of the table name: "ann" gives
  // "ann.ann_vyr_logfiles".
  const Text list = n.owner + u"." + n.owner + u"_vyr_logfiles";
  int32_t mask = 0;
  if (int rc = DB_table_get_permissions(inst, nullptr, list.c_str(), &mask)) return rc;
  return (mask & kSelectRight) ? 0 : QO_LOGS_NOT_ENABLED;
}

}  // namespace

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_log_init(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  return vyr::common::db_log_export_init(inst, db_log_policy());
}

// The pending ids of open writers are written, the connection's temporary log files
// purged, its own tables dropped and its pool tables given back. Never fails.
int DB_log_end(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  // The address of the state pointer is passed, so the callee can change the instance's own slot.
  // After the null check the result is 0 whatever happens here.
  vyr::cli::db_log_end_connection(inst, &inst->log_state, inst->system_tables != 0, db_log_purge_orphan_data,
                                  db_log_calls());
  return 0;
}

int DB_log_delete(DB_INSTANCE* inst, const VYRWCHAR* name) {
  return vyr::cli::db_log_delete(inst, name, db_log_calls());
}

int DB_log_create(DB_INSTANCE* inst, DB_LOGFILE_INFO* info) {
  // Built on the first creation and reused for every connection. The administrator's name is
  // therefore evaluated once, while the lambda reads the current database from the instance each
  // time it is called.
  static const vyr::cli::LogCreateForm form{
      db_log_registration_table,
      db_log_vyr_id,
      [](DB_INSTANCE* i) { return vyr::core::wstr(i->current_database); },
      db_admin_name(),
      u"vyr_logpool_",
      u"vyr_logfile_data",
      u':',
      160,
      db_log_ensure_owner_tables,
      db_log_create_owner_tables,
      db_log_register,
  };
  return vyr::cli::db_log_create_with(form, inst, info, db_log_calls());
}

int DB_log_open(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor) {
  // Only mode 0 goes through may_read. With a null record or a failed start the check is skipped
  // and db_log_open decides the result.
  if (mode == 0 && info && db_log_begin(inst) == 0)
    if (int rc = may_read(inst, *info)) {
      // On refusal the descriptor is zeroed, so the caller is not left with a stale value; a null
      // descriptor is accepted.
      if (descriptor) *descriptor = 0;
      return rc;
    }
  return vyr::cli::db_log_open(inst, info, mode, descriptor, db_log_calls());
}

int DB_log_sort(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t* count) {
  return vyr::cli::db_log_sort(inst, name, count, db_log_calls());
}

// db_log_full_record also comes through here, so a change to what is filled in reaches the common
// exports by way of the policy.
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
  // Granting and revoking share one helper and differ only in this flag.
  return vyr::cli::db_log_grant_or_revoke(inst, owner, user, true, db_log_calls());
}

int DB_log_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return vyr::cli::db_log_grant_or_revoke(inst, owner, user, false, db_log_calls());
}

int DB_log_copy(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target) {
  return vyr::cli::db_log_copy(inst, source, target, db_log_calls());
}

}  // extern "C"
