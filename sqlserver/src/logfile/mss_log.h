// Log files of the SQL Server back-end: the catalogue and data tables of each owner, the
// pool, the session and standalone tables, and the SQL under the common log-file rules
// (vyr/common/log_files.h: open list, id buffers, pool timing and table choice).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/cli/logfile/log_operations.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/log_file_exports.h"
#include "vyr/common/log_files.h"
#include "vyr/logfile_record.h"

namespace vyr::sqlserver {

using vyr::common::LogFileEntry;
using vyr::common::LogFileState;

// The DBMS calls of the common rules on this connection.
class MssLogStore final : public vyr::common::LogFileStore {
 public:
  explicit MssLogStore(DB_INSTANCE* inst) : inst_(inst) {}
  int insert_ids(const DB_LOGFILE_INFO& log, const std::vector<int64_t>& ids) override;
  int delete_ids(const DB_LOGFILE_INFO& log, const std::vector<int32_t>& ids) override;
  int pool_take(int32_t* table) override;
  int create_table(bool session, int32_t* temporary, std::u16string* qualified, std::u16string* bare) override;

 private:
  DB_INSTANCE* inst_;
};

// A log-file name split (vyr/cli/logfile/log_operations.h).
using MssLogName = vyr::cli::LogName;

// A text into a fixed record field (never cut past its end).
void db_log_put(VYRWCHAR* out, size_t capacity, const std::u16string& text);

LogFileState* db_log_state(DB_INSTANCE* inst);
// A registration's table as a log file names it: database.owner.table.
std::u16string db_log_registration_table(const DB_REGINFO& registration);
// What this back-end hands the log-file exports written once in common (registered
// with DB_log_init's file), and the CLI builds' log-file operations.
const vyr::common::LogFileExportPolicy& db_log_policy();
const vyr::common::LogFileReadPolicy& db_log_read_policy();
const vyr::common::LogFileCombinePolicy& db_log_combine_policy();
const vyr::cli::LogFileCalls& db_log_calls();
// Start of every log-file export: the extended error cleared; -65 without an instance,
// -44 when log files are not enabled.
int db_log_begin(DB_INSTANCE* inst);
int db_log_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, MssLogName* out);
bool db_log_same_name(DB_INSTANCE* inst, const MssLogName& a, const MssLogName& b);
std::u16string db_log_user(DB_INSTANCE* inst);
// The current user is the owner or the administrative owner.
bool db_log_may_write(DB_INSTANCE* inst, const std::u16string& owner);
// Tag of the connection's temporary log files.
int32_t db_log_session_tag(DB_INSTANCE* inst);
// BIGINT when the stored release and INT64TYPES allow 64-bit row ids, else INTEGER.
std::u16string db_log_rowid_type(DB_INSTANCE* inst);
// The data table of a log file, qualified where it has a place; the owner's catalogue
// and shared table.
std::u16string db_log_data_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log);
std::u16string db_log_catalogue(DB_INSTANCE* inst, const std::u16string& owner);
std::u16string db_log_shared_table(DB_INSTANCE* inst, const std::u16string& owner);
// "<joiner>logfile_data_id = <id>" for a keyed log file, else empty.
std::u16string db_log_key_condition(const DB_LOGFILE_INFO& log, const char16_t* joiner);
// Runs a text on the bookkeeping cursor kind; no row touched is no failure.
int db_log_run(DB_INSTANCE* inst, const std::u16string& sql, const std::vector<std::u16string>& texts = {});
void db_log_print_dbms_error(DB_INSTANCE* inst);

// The user's log-file keyword, LOGFILE_DEFAULTS as fallback; null when neither exists
// (with the warning that the tables `what` names get the DBMS's defaults, when given).
int db_log_keyword(DB_INSTANCE* inst, const std::u16string& user, const char* what, DB_DBTUNE_KEYWORD** out);

// The session table the state holds becomes the current user's (each user the
// connection acts as has its own, named by the vyr id in effect).
void db_log_use_session_of_user(DB_INSTANCE* inst);
// Session log files, not deleted, that keep their ids in the same table as this one.
int db_log_session_sharers(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log);

// ---- catalogue ----
int db_log_catalogue_exists(DB_INSTANCE* inst);
int db_log_create_catalogue(DB_INSTANCE* inst);
int db_log_upgrade_catalogue(DB_INSTANCE* inst, const std::u16string& catalogue);
// Catalogue rows of the owner (empty: the current user) matching the condition, which
// may hold one NVARCHAR marker bound to `bound`. -37 without the catalogue.
int db_log_query(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& condition,
                 const std::u16string* bound, bool single, bool with_location, std::vector<DB_LOGFILE_INFO>* out);
// Catalogue row of a log file: the id the DBMS gives it, pointed at itself.
int db_log_register(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& table,
                    DB_LOGFILE_INFO* info);
// List entries, not removed, that match a name, else an owner, else a registration or data id.
void db_log_list_entries(DB_INSTANCE* inst, const VYRWCHAR* name, const std::u16string* owner,
                         int64_t registration_id, int32_t data_id, std::vector<DB_LOGFILE_INFO>* out);
int db_log_is_open(DB_INSTANCE* inst, const VYRWCHAR* name);

// ---- data tables ----
int db_log_pool_get(DB_INSTANCE* inst, int32_t* table);
int db_log_pool_release(DB_INSTANCE* inst, int32_t table);
int db_log_create_session_table(DB_INSTANCE* inst, int32_t* temporary);
int db_log_create_standalone_table(DB_INSTANCE* inst, int32_t* temporary);
int db_log_may_truncate(DB_INSTANCE* inst);
// Empties a standalone or session table whole, or only the log file's rows when another
// log file shares its session table.
int db_log_empty_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log);
int db_log_pool_tables_maintain(DB_INSTANCE* inst, int32_t size);

// ---- life cycle ----
int db_log_delete_by_name(DB_INSTANCE* inst, const VYRWCHAR* name);
int db_log_clear_data(DB_INSTANCE* inst, const std::u16string& owner, DB_LOGFILE_INFO* log);
int db_log_purge_logfiles(DB_INSTANCE* inst, bool at_end);
// Empties the log file a writer's descriptor holds, its buffered ids dropped.
int db_log_clear_by_id(DB_INSTANCE* inst, int32_t descriptor);
// Adds the distinct values of an id column (the caller's; else a layer log file's
// column, else the registration's row-id column) from the log file's table or the given
// FROM text, under the engine's condition, in one statement in the DBMS: ids the log
// file holds already are passed over. *count: the ids added.
int db_log_add_ids_by_query(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* from,
                            const VYRWCHAR* condition, int64_t* count);
// The ids of a log file, pending ids of its open writers written first.
int db_log_count_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count);
// Where a log file keeps its ids is read from the connection's list or the catalogue,
// never taken from the caller's record: a client's record names no table that SQL runs on.
int db_log_full_record(DB_INSTANCE* inst, const DB_LOGFILE_INFO* in, DB_LOGFILE_INFO* out);
// The ids of the log file's data table as they stand.
int db_log_count_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count);
int db_log_copy_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target);
int db_log_get_by_data_id(DB_INSTANCE* inst, int32_t data_id, DB_LOGFILE_INFO* out);

}  // namespace vyr::sqlserver
