// Log files of the PostgreSQL back-end: the per-connection state (open list, id
// buffers, session and standalone tables, pool tables) and the workers the exports
// share. Bookkeeping runs on the secondary connection and commits it at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pg_instance.h"
#include "vyr/backend/logfile.h"
#include "vyr/logfile_record.h"

namespace vyr::pg {
class DBCursor;
}

// One open (or cached) log file of the connection.
struct PgLogEntry {
  int32_t descriptor = 0;
  DB_LOGFILE_INFO info = {};
  int32_t mode = 0;                 // 0 read, 1..3 written
  vyr::pg::DBCursor* reader = nullptr;       // mode 0: the open id reader
  int32_t holds_deletes = 0;        // the buffered ids are deletes
  int32_t last_result = 0;          // failure of the last flush, or what ended the reader
  std::vector<int64_t> inserts;     // buffered ids to add
  std::vector<int32_t> deletes;     // buffered ids to remove (at most 100)
  int32_t closed = 0;               // deleted; kept only for reuse
  int32_t opened = 0;               // the caller holds the descriptor
};

struct PgLogState {
  int32_t enabled = 0;
  int32_t session = 0;              // session number (tag of temporary log files)
  int32_t countdown = 2147483647;   // ids of log files without catalogue rows
  int32_t next_descriptor = 0;
  int32_t name_counter = 0;         // DB_log_make_name
  std::vector<PgLogEntry*> list;    // newest first
  int32_t standalone_count = 0;
  int32_t max_standalone = 0;       // MAXSTANDALONELOGS, lowered after a failure
  int32_t allow_session = 0;        // ALLOWSESSIONLOGFILE, turned off after a failure
  int32_t hold_pool = 1;            // HOLDLOGPOOLTABLES
  int32_t session_table = 0;        // the session table exists
  int32_t session_pool = 0;         // ... as this pool table
  int32_t session_temp = 0;         // ... under its "_t" name
  std::u16string session_name;      // ... qualified name when it is a table of our own
  std::u16string session_bare;      // ... and the name the records store
  int32_t catalogue_checked = 0;
  int32_t shared_rows_written = 0;
  int32_t admin = -1;               // current user is the admin: -1 unknown
  int64_t last_empty_pool = 0;      // time of the last pool request that found nothing
  int64_t last_reclaim_pool = 0;    // time of the last reclaiming pool request
};

namespace vyr::pg {

// Split log-file name; parts are lower-cased except the name.
struct PgLogName {
  std::u16string database, owner, name;
};

// --- helpers shared by the log-file sources ---
PgLogState* db_log_state(DB_INSTANCE* inst);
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
// Qualified data table of a log file and whether it has a logfile_data_id column.
std::string db_log_data_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info);
bool db_log_has_data_id(const DB_LOGFILE_INFO& info);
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
int db_log_choose_data_table(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, int* shared);
int db_log_pool_get_id(DB_INSTANCE* inst, int32_t* number);
int db_log_pool_release_id(DB_INSTANCE* inst, int32_t number);
int db_log_pool_tables_adjust(DB_INSTANCE* inst, int32_t pool_size);
// The same for the instance's table checks: 0, -37 without the pool table, or a code.
int db_logfile_pool_tables_check(DB_INSTANCE* inst, int32_t pool_size);
int db_log_clear_rows(DB_INSTANCE* inst, DB_LOGFILE_INFO* info);
int db_log_next_logfile_id(DB_INSTANCE* inst, const std::u16string& owner, int32_t* id);
// Empties a standalone or session table whole (TRUNCATE, DELETE for a pool table of a non-admin).
int db_log_empty_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info);
// Open entries (not closed) that keep their ids in the session table.
int db_log_session_entries(DB_INSTANCE* inst);

// --- life cycle ---
int db_log_delete_by_name(DB_INSTANCE* inst, const VYRWCHAR* name);
int db_log_select_logfiles(DB_INSTANCE* inst, const std::u16string& owner, const std::string& condition,
                           const std::u16string& bound, int single, int all_columns,
                           std::vector<DB_LOGFILE_INFO>* out);
int db_log_purge_logfiles(DB_INSTANCE* inst, int this_session);
int db_log_insert_catalogue_row(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name,
                                DB_LOGFILE_INFO* info);

// --- open list and ids ---
PgLogEntry* db_log_find_entry(DB_INSTANCE* inst, int32_t descriptor);
int db_log_add_open_entry(DB_INSTANCE* inst, const DB_LOGFILE_INFO* info, int mode, int opened, int32_t* descriptor);
void db_log_free_entry(PgLogEntry* e);
void db_log_unlink_entry(DB_INSTANCE* inst, PgLogEntry* e);
int db_log_flush_inserts(DB_INSTANCE* inst, PgLogEntry* e);
int db_log_flush_deletes(DB_INSTANCE* inst, PgLogEntry* e);
int db_log_flush_entry(DB_INSTANCE* inst, PgLogEntry* e);
int db_log_is_open(DB_INSTANCE* inst, const VYRWCHAR* name);
int db_log_copy_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target);
int db_log_clear_by_id(DB_INSTANCE* inst, int32_t descriptor);
// Adds the values a query yields (run on the primary connection, so it sees the caller's
// transaction) to a written log file: row ids, or (data id, row id) pairs when the log
// file's table has a data id column.
// The log file that owns a data id: open entries first, then the current user's catalogue; -43.
int db_log_get_by_data_id(DB_INSTANCE* inst, int32_t data_id, DB_LOGFILE_INFO* out);
int db_log_add_ids_by_query(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* query, int64_t* count);
// "SELECT DISTINCT <column> FROM <tables or the log file's table> [WHERE (<condition>)]":
// the column defaults to the log file's own column or the registration's row-id column;
// a plain column is qualified with the log file's table when tables are given. The texts
// come from the engine's own code, never from a client.
int db_log_make_user_ids_sql(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* tables,
                             const VYRWCHAR* condition, std::u16string* out, int32_t* data_id);
int db_log_add_user_ids_sql(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* tables,
                            const VYRWCHAR* condition, int64_t* count);

}  // namespace vyr::pg

