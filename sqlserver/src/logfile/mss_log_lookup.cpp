// Finding log files (by name, descriptor, data id, owner and table), the rights others
// get on them, and the set operations and copies that run entirely in the DBMS.
#include <memory>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "logfile/mss_log.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {
namespace {

// Compares a table name as a caller wrote it with a stored one. The stored name is split into its
// parts with the current log file user as default owner, and a stored name that cannot be parsed
// counts as a different table.
bool same_log_table(DB_INSTANCE* inst, const VYRWCHAR* written, const VYRWCHAR* stored) {
  TableNameParts t;
  return db_parse_table_name(inst, stored, db_log_user(inst), true, &t) == 0 &&
         db_equal_table_names(inst, written, t.database, t.owner, t.table);
}

// Each call makes a new store bound to the connection, and the caller owns it.
std::unique_ptr<vyr::common::LogFileStore> make_store(DB_INSTANCE* inst) { return std::make_unique<MssLogStore>(inst); }

}  // namespace

const vyr::cli::LogFileCalls& db_log_calls() {
  // The table of SQL Server functions that the shared log file code works through, built once on
  // the first call and then only read.
  static const vyr::cli::LogFileCalls calls = [] {
    // Entries are matched by position, so their order must follow the fields of LogFileCalls. Of
    // the three condition texts the first takes a bound name, while the other two end in "= " and
    // need a value appended, as in "logfile_data_id = 31".
    vyr::cli::LogFileCalls c{db_log_begin,
                             db_log_parse_name,
                             db_log_same_name,
                             db_log_may_write,
                             db_log_user,
                             db_name_equal,
                             db_log_state,
                             make_store,
                             same_log_table,
                             db_log_query,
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
    // db_log_run also takes a list of values to bind, so a small wrapper gives it the form with
    // just the SQL text.
    c.run = [](DB_INSTANCE* inst, const std::u16string& sql) { return db_log_run(inst, sql); };
    return c;
  }();
  return calls;
}

int db_log_get_by_data_id(DB_INSTANCE* inst, int32_t data_id, DB_LOGFILE_INFO* out) {
  return vyr::cli::db_log_get_by_data_id(inst, data_id, out, db_log_calls());
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

// The function itself is the template argument, so the policy reaches the same table of calls as
// the exports below.
const vyr::common::LogFileCombinePolicy& vyr::sqlserver::db_log_combine_policy() {
  return vyr::cli::log_combine_policy<db_log_calls>();
}

extern "C" {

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

// Granting and revoking share one routine; the boolean alone decides the direction, true here and
// false in DB_log_revoke_access.
int DB_log_grant_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return vyr::cli::db_log_grant_or_revoke(inst, owner, user, true, db_log_calls());
}

int DB_log_revoke_access(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user) {
  return vyr::cli::db_log_grant_or_revoke(inst, owner, user, false, db_log_calls());
}

// The SQL Server part handed over for copying is db_log_copy_rows, which moves the ids with one
// INSERT from a SELECT, so they do not pass through the client.
int DB_log_copy(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target) {
  return vyr::cli::db_log_copy(inst, source, target, db_log_calls());
}

}  // extern "C"
