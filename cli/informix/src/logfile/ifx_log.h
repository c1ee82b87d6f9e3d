// Log files of the Informix back-end: each owner's list table "<owner>_vyr_logfiles", its
// shared data table and id sequence, the connection's standalone and session tables, the
// engine's pool tables, over the common log-file rules (vyr/common/log_files.h) and the
// CLI family's operations (vyr/cli/logfile/log_operations.h). Bookkeeping runs on the
// secondary connection and commits there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/cli/logfile/log_keys.h"
#include "vyr/cli/logfile/log_operations.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/log_file_exports.h"
#include "vyr/common/log_files.h"
#include "vyr/logfile_record.h"

namespace vyr::informix {

using vyr::common::LogFileEntry;
using vyr::common::LogFileState;
using IfxLogName = vyr::cli::LogName;

// Ids move in arrays of this many rows.
constexpr int32_t kLogBlockRows = 100;
// The longest bare log-file name the list table keeps.
constexpr size_t kLogNameWidth = 64;
// Orphaned shared rows up to this many go in one DELETE, beyond it in slices of row ids.
constexpr int64_t kOrphanSlice = 50000;

// The DBMS calls of the common rules on this connection.
class IfxLogStore final : public vyr::common::LogFileStore {
 public:
  explicit IfxLogStore(DB_INSTANCE* inst) : inst_(inst) {}
  int insert_ids(const DB_LOGFILE_INFO& log, const std::vector<int64_t>& ids) override;
  int delete_ids(const DB_LOGFILE_INFO& log, const std::vector<int32_t>& ids) override;
  int pool_take(int32_t* table) override;
  int create_table(bool session, int32_t* temporary, std::u16string* qualified, std::u16string* bare) override;
  size_t insert_batch() const override { return kLogBlockRows; }

 private:
  DB_INSTANCE* inst_;
};

LogFileState* db_log_state(DB_INSTANCE* inst);
using vyr::cli::db_log_number;
int db_log_begin(DB_INSTANCE* inst);
// The connected user as the DBMS spells it (lower case).
std::u16string db_log_user(DB_INSTANCE* inst);
// "db:owner.name", "owner.name" or "name"; the last of '\', '|', ',', ';', '!' and blank
// stands for the dot; an owner in single quotes loses them; owner and database default
// to the current user and database and are lower-cased. Owner and database must be
// plain identifiers (they become parts of table names), the name at most 64 characters.
int db_log_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, IfxLogName* out);
bool db_log_same_name(DB_INSTANCE* inst, const IfxLogName& a, const IfxLogName& b);
// The current user is the owner or the engine's administrator.
bool db_log_may_write(DB_INSTANCE* inst, const std::u16string& owner);
int32_t db_log_session_tag(DB_INSTANCE* inst);
// The connection id the connection's own tables are named by.
int32_t db_log_vyr_id(DB_INSTANCE* inst);
// Seconds of the pool throttles: the instance's clock when a test set one.
int64_t db_log_clock_seconds(DB_INSTANCE* inst);

// Names: the owner's list and shared data table, a log file's data table, the session table.
std::u16string db_log_catalogue(DB_INSTANCE* inst, const std::u16string& owner);
std::u16string db_log_shared_table(DB_INSTANCE* inst, const std::u16string& owner);
std::u16string db_log_data_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log);
std::u16string db_log_session_table(DB_INSTANCE* inst, const std::u16string& owner);
using vyr::cli::db_log_key_condition;
// One statement on the secondary connection, committed there: no row touched is no
// failure, -25 is -44.
int db_log_run(DB_INSTANCE* inst, const std::u16string& sql);
std::u16string db_log_registration_table(const DB_REGINFO& registration);

// ---- tables ----
// The DBTUNE keyword "LOGFILE_<user>" (LOGFILE_DEFAULTS as fallback); null when neither
// exists (a warning names `what`) or the lookup failed (*rc).
DB_DBTUNE_KEYWORD* db_log_keyword(DB_INSTANCE* inst, const std::u16string& user, const char* what, int* rc);
enum class LogDataKind { kShared = 0, kPool = 1, kSession = 2, kStandalone = 3 };
// A data table of its kind with its indexes (tables and indexes already there are
// accepted). A pool table's statements stay uncommitted on the primary connection, for
// its caller to end with the table's catalogue row.
int db_log_create_data_table(DB_INSTANCE* inst, const DB_DBTUNE_KEYWORD* keyword, LogDataKind kind, int32_t number);
// The current user's list table, shared data table and id sequence.
int db_log_create_owner_tables(DB_INSTANCE* inst);
// 0 when the three exist, -37 when one is missing, -51 for another failure.
int db_log_tables_exist(DB_INSTANCE* inst);
int db_log_ensure_owner_tables(DB_INSTANCE* inst);
int db_log_next_id(DB_INSTANCE* inst, const std::u16string& owner, int32_t* id);
// The list row of a new log file: its id from the owner's sequence, its session tag.
// -252 for a name the list holds already, -37 without the list table.
int db_log_register(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name, DB_LOGFILE_INFO* info);
void db_log_list_entries(DB_INSTANCE* inst, const VYRWCHAR* name, const std::u16string* owner,
                         int64_t registration_id, int32_t data_id, std::vector<DB_LOGFILE_INFO>* out);
int db_log_is_open(DB_INSTANCE* inst, const VYRWCHAR* name);

// ---- pool ----
int db_log_pool_get_table(DB_INSTANCE* inst, int32_t* table);
int db_log_pool_release_table(DB_INSTANCE* inst, int32_t table);
// The pool tables in line with the pool size: missing ones made, surplus ones nobody
// alive holds dropped.
int db_update_logfile_pool(DB_INSTANCE* inst, int32_t size);
int db_log_session_sharers(DB_INSTANCE* inst);
int db_log_empty_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log);

// ---- purge ----
int db_log_purge_logfiles(DB_INSTANCE* inst, bool at_end, const std::u16string& owner);
int db_log_purge_orphan_data(DB_INSTANCE* inst, const std::u16string& owner);

// ---- operations ----
const vyr::common::LogFileExportPolicy& db_log_policy();
const vyr::common::LogFileReadPolicy& db_log_read_policy();
const vyr::common::LogFileCombinePolicy& db_log_combine_policy();
const vyr::cli::LogFileCalls& db_log_calls();
int db_log_delete_by_name(DB_INSTANCE* inst, const VYRWCHAR* name);
int db_log_clear_data(DB_INSTANCE* inst, const std::u16string& owner, DB_LOGFILE_INFO* log);
int db_log_copy_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target);
int db_log_count_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count);
int db_log_full_record(DB_INSTANCE* inst, const DB_LOGFILE_INFO* in, DB_LOGFILE_INFO* out);
// The SPL function that deletes a data table's repeated ids ("<table>_setdelete", or
// "_setdelete_sa" for a standalone table), from a data table name the engine made.
std::u16string db_log_setdelete_name(const std::u16string& table, bool standalone);
std::u16string db_log_setdelete_text(const std::u16string& function, const std::u16string& table, bool standalone);

}  // namespace vyr::informix
