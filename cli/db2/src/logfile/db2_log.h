// Log files of the DB2 back-end: each owner's catalogue VYR_LOGFILES, its shared data
// table VYR_LOGFILE_DATA and id sequence, the connection's standalone and session
// tables, the administrator's pool tables, and the SQL under the common log-file rules
// (vyr/common/log_files.h: open list, id buffers, pool timing and table choice) and the
// CLI family's operations (vyr/cli/logfile/log_operations.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/db2_instance.h"
#include "vyr/cli/logfile/log_keys.h"
#include "vyr/cli/logfile/log_operations.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/log_file_exports.h"
#include "vyr/common/log_files.h"
#include "vyr/logfile_record.h"

namespace vyr::db2 {

using vyr::common::LogFileEntry;
using vyr::common::LogFileState;
using Db2LogName = vyr::cli::LogName;

// Ids move in arrays of this many rows, both ways.
constexpr int32_t kLogBlockRows = 100;
// The longest bare log-file name.
constexpr size_t kLogNameWidth = 160;

// The DBMS calls of the common rules on this connection.
class Db2LogStore final : public vyr::common::LogFileStore {
 public:
  explicit Db2LogStore(DB_INSTANCE* inst) : inst_(inst) {}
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
// Start of every log-file export: the extended error cleared; -65 without an instance,
// -44 when log files are not enabled.
int db_log_begin(DB_INSTANCE* inst);
std::u16string db_log_user(DB_INSTANCE* inst);
// The last of '\', '|', ',', ';', '!' and blank stands for the dot; owner and database
// default to the current user and database; the name is upper-cased (at most 160
// characters). Owner and database must be plain identifiers: they become table names.
int db_log_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, Db2LogName* out);
bool db_log_same_name(DB_INSTANCE* inst, const Db2LogName& a, const Db2LogName& b);
// The current user is the owner or the admin user VYR.
bool db_log_may_write(DB_INSTANCE* inst, const std::u16string& owner);
int32_t db_log_session_tag(DB_INSTANCE* inst);

// Names: the owner's catalogue and shared table, a log file's data table.
std::u16string db_log_catalogue(DB_INSTANCE* inst, const std::u16string& owner);
std::u16string db_log_shared_table(DB_INSTANCE* inst, const std::u16string& owner);
std::u16string db_log_data_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log);
// The session table of the owner for the vyr id in effect.
std::u16string db_log_session_table(DB_INSTANCE* inst, const std::u16string& owner);
using vyr::cli::db_log_key_condition;
// One statement on the autonomous connection, committed there: -62 no failure, no row
// touched no failure, -25 as -44.
int db_log_run(DB_INSTANCE* inst, const std::u16string& sql);

// ---- catalogue ----
// The owner's catalogue, shared table and sequence: checked once, made when missing.
int db_log_ensure_owner_tables(DB_INSTANCE* inst);
int db_log_create_owner_tables(DB_INSTANCE* inst);
// The catalogue row of a new log file, its id from the owner's sequence.
int db_log_register(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name,
                    DB_LOGFILE_INFO* info);
void db_log_list_entries(DB_INSTANCE* inst, const VYRWCHAR* name, const std::u16string* owner,
                         int64_t registration_id, int32_t data_id, std::vector<DB_LOGFILE_INFO>* out);
int db_log_is_open(DB_INSTANCE* inst, const VYRWCHAR* name);
std::u16string db_log_registration_table(const DB_REGINFO& registration);

// ---- data tables ----
int db_log_pool_get_table(DB_INSTANCE* inst, int32_t* table);
int db_log_pool_release_table(DB_INSTANCE* inst, int32_t table);
// The pool's tables: the keyword of their storage ("LOGFILE_VYR", LOGFILE_DEFAULTS as
// fallback; null for the DBMS's defaults), pool table n made through `run`, and the pool
// brought to tables 1..size (tables above it dropped unless a live connection holds
// them), on the primary connection, where the pool's catalogue is made.
const DB_DBTUNE_KEYWORD* db_log_pool_keyword(DB_INSTANCE* inst);
int db_log_create_pool_table(DB_INSTANCE* inst, const DB_DBTUNE_KEYWORD* k, int32_t n,
                             int (*run)(DB_INSTANCE* inst, const std::u16string& sql));
int db_update_logfile_pool(DB_INSTANCE* inst, int32_t size);
// A standalone or session table emptied whole, or only the log file's rows where other
// session log files share its table.
int db_log_empty_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log);

// ---- operations ----
const vyr::common::LogFileExportPolicy& db_log_policy();
const vyr::common::LogFileReadPolicy& db_log_read_policy();
const vyr::common::LogFileCombinePolicy& db_log_combine_policy();
const vyr::cli::LogFileCalls& db_log_calls();
int db_log_delete_by_name(DB_INSTANCE* inst, const VYRWCHAR* name);
int db_log_clear_data(DB_INSTANCE* inst, const std::u16string& owner, DB_LOGFILE_INFO* log);
int db_log_copy_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target);
int db_log_count_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count);
int db_log_count_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count);
int db_log_full_record(DB_INSTANCE* inst, const DB_LOGFILE_INFO* in, DB_LOGFILE_INFO* out);
int db_log_purge_logfiles(DB_INSTANCE* inst, bool at_end);
// Ids a query gives (its first column), read on the primary connection so that it sees
// the client's own changes, into the log file a writer's descriptor holds; only the
// autonomous connection commits. db_log_add_user_ids_sql selects the distinct values of
// `column` (null: the registration's row-id column) from `from` (null or empty: the log
// file's table) under the engine's condition `where`; db_log_add_ids_sql with the row-id
// column. -45 for an unknown descriptor, -44 for a reader.
int db_log_add_user_ids_sql(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* from,
                            const VYRWCHAR* where);
int db_log_add_ids_sql(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* from, const VYRWCHAR* where);
int db_log_add_ids_by_query(DB_INSTANCE* inst, int32_t descriptor, const std::u16string& select);

}  // namespace vyr::db2
