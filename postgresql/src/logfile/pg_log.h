// Log files of the PostgreSQL back-end: the SQL and DBMS calls under the common
// log-file rules (vyr/common/log_files.h: open list, id buffers, pool and table choice)
// and the workers the exports share. Bookkeeping runs on the secondary connection and
// commits it at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/pg_instance.h"
#include "statement/pg_warm.h"
#include "vyr/backend/logfile.h"
#include "vyr/common/log_file_exports.h"
#include "vyr/common/log_files.h"
#include "vyr/logfile_record.h"

namespace vyr::pg {

class DBCursor;
using vyr::common::LogFileEntry;
using vyr::common::LogFileState;
using vyr::common::db_log_has_catalogue_row;
using vyr::common::db_log_has_data_id;
using vyr::common::db_log_in_own_table;

// The DBMS calls of the common rules on this connection.
class PgLogStore final : public vyr::common::LogFileStore {
 public:
  explicit PgLogStore(DB_INSTANCE* inst) : inst_(inst) {}
  int insert_ids(const DB_LOGFILE_INFO& log, const std::vector<int64_t>& ids) override;
  int delete_ids(const DB_LOGFILE_INFO& log, const std::vector<int32_t>& ids) override;
  int pool_take(int32_t* table) override;
  int create_table(bool session, int32_t* temporary, std::u16string* qualified, std::u16string* bare) override;

 private:
  DB_INSTANCE* inst_;
};

// Split log-file name; parts are lower-cased except the name.
struct PgLogName {
  std::u16string database, owner, name;
};

// --- helpers shared by the log-file sources ---
LogFileState* db_log_state(DB_INSTANCE* inst);
// What this back-end hands the log-file exports written once in common (registered
// with DB_log_init's file).
const vyr::common::LogFileExportPolicy& db_log_policy();
const vyr::common::LogFileReadPolicy& db_log_read_policy();
const vyr::common::LogFileCombinePolicy& db_log_combine_policy();
// The log file's own record: the caller's when it names the data table, else the one
// stored under its name.
int db_log_full_record(DB_INSTANCE* inst, const DB_LOGFILE_INFO* in, DB_LOGFILE_INFO* out);
// The ids of the log file's data table, read on the bookkeeping connection.
int db_log_count_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count);
// Start of every log-file export: clears the extended error; -65 without instance,
// -44 when log files are not enabled.
int db_log_begin(DB_INSTANCE* inst);
// Frees the open list and the state without touching the database.
void db_log_state_free(DB_INSTANCE* inst);
int db_log_parse_name(DB_INSTANCE* inst, const VYRWCHAR* text, const VYRWCHAR* default_owner, PgLogName* out);
std::u16string db_log_current_user(DB_INSTANCE* inst);
int db_log_user_is_admin(DB_INSTANCE* inst);
// The owner may change the log file: the current user or the admin.
bool db_log_may_write(DB_INSTANCE* inst, const std::u16string& owner);
int32_t db_log_session_number(DB_INSTANCE* inst);
// Qualified data table of a log file.
std::string db_log_data_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info);
// " WHERE logfile_data_id = <id>" (or " AND ...") when the table has that column.
std::string db_log_data_condition(const DB_LOGFILE_INFO& info, const char* joiner);
std::u16string db_log_owner_of(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info);
std::string db_log_catalogue(const std::u16string& owner);
// Runs a UTF-8 text on the secondary connection without commit.
int db_log_run(DB_INSTANCE* inst, const std::string& sql);
bool db_log_xerr_has(DB_INSTANCE* inst, const char* sqlstate);
std::string u8(const std::u16string& s);

// --- tables and pool ---
int db_log_create_tables(DB_INSTANCE* inst, const std::u16string& owner);
int db_log_tables_exist(DB_INSTANCE* inst, const std::u16string& owner);
int db_log_pool_get_id(DB_INSTANCE* inst, int32_t* number);
int db_log_pool_release_id(DB_INSTANCE* inst, int32_t number);
int db_log_pool_tables_adjust(DB_INSTANCE* inst, int32_t pool_size);
// The connection's session table, and a standalone table under the connection's next
// number: *temporary when made as a temporary table; *qualified names it in SQL, *bare
// in the records.
int db_log_create_session_table(DB_INSTANCE* inst, int32_t* temporary, std::u16string* qualified,
                                std::u16string* bare);
int db_log_create_standalone_table(DB_INSTANCE* inst, int32_t* temporary, std::u16string* qualified,
                                   std::u16string* bare);
// The same for the instance's table checks: 0, -37 without the pool table, or a code.
int db_logfile_pool_tables_check(DB_INSTANCE* inst, int32_t pool_size);
int db_log_clear_rows(DB_INSTANCE* inst, DB_LOGFILE_INFO* info);
int db_log_next_logfile_id(DB_INSTANCE* inst, const std::u16string& owner, int32_t* id);
// Empties a standalone or session table whole (TRUNCATE, DELETE for a pool table of a non-admin).
int db_log_empty_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info);

// --- life cycle ---
int db_log_delete_by_name(DB_INSTANCE* inst, const VYRWCHAR* name);
int db_log_select_logfiles(DB_INSTANCE* inst, const std::u16string& owner, const std::string& condition,
                           const std::u16string& bound, int single, int all_columns,
                           std::vector<DB_LOGFILE_INFO>* out);
int db_log_purge_logfiles(DB_INSTANCE* inst, int this_session);
// The start's probe of the owner's catalogue, appended to the primary's warming at the
// instance's start when the purge at the first log-file start will run (a server's
// session on the engine's schema): that purge takes its answer, once and within a
// moment, instead of asking on the bookkeeping connection.
void db_log_catalogue_probe_ahead(DB_INSTANCE* inst, std::vector<PgWarmStatement>* list);
void db_log_catalogue_probe_ahead_drop(DB_INSTANCE* inst);
int db_log_insert_catalogue_row(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name,
                                DB_LOGFILE_INFO* info);
// The catalogue row a reused closed entry keeps takes the new log file's name.
int db_log_rename_catalogue_row(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name,
                                int32_t logfile_id);
// A closed entry of that owner and name (a deleted temporary log file kept for reuse)
// gives up its table, rows, catalogue row and pool table, and leaves the open list.
void db_log_drop_closed_entry(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name);
// Appends copies of the entries that are not closed: by name (database, owner and name),
// else by owner, else by a registration id or data id above 0. -66 for a bad name.
int db_log_find_open(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* owner, int64_t registration_id,
                     int32_t data_id, std::vector<DB_LOGFILE_INFO>* records);
// Rows of the owner's shared data table whose data id no catalogue row holds.
int db_log_purge_orphan_rows(DB_INSTANCE* inst, const std::u16string& owner);

// --- open list and ids ---
LogFileEntry* db_log_find_entry(DB_INSTANCE* inst, int32_t descriptor);
int db_log_add_open_entry(DB_INSTANCE* inst, const DB_LOGFILE_INFO* info, int mode, int opened, int32_t* descriptor);
int db_log_is_open(DB_INSTANCE* inst, const VYRWCHAR* name);
int db_log_copy_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target);
int db_log_clear_by_id(DB_INSTANCE* inst, int32_t descriptor);
// Adds the values a query yields (run on the primary connection, so it sees the caller's
// transaction) to a written log file: row ids, or (data id, row id) pairs when the log
// file's table has a data id column.
// The log file that owns a data id: open entries first, then the current user's catalogue; -43.
int db_log_get_by_data_id(DB_INSTANCE* inst, int32_t data_id, DB_LOGFILE_INFO* out);
int db_log_add_ids_by_query(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* query, int64_t* count);
// Executes a prepared cursor and adds the positive values of its first column to a written
// log file; nothing without a count result.
int db_log_add_ids_from_cursor(DB_INSTANCE* inst, DBCursor* cursor, int32_t descriptor, int64_t* count);
// "SELECT DISTINCT <column> FROM <tables or the log file's table> [WHERE (<condition>)]":
// the column defaults to the log file's own column or the registration's row-id column;
// a plain column is qualified with the log file's table when tables are given. The texts
// come from the engine's own code, never from a client.
int db_log_make_user_ids_sql(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* tables,
                             const VYRWCHAR* condition, std::u16string* out, int32_t* data_id);
int db_log_add_user_ids_sql(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* tables,
                            const VYRWCHAR* condition, int64_t* count);

}  // namespace vyr::pg

