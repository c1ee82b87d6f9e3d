// Log files of the Oracle back-end: the SQL and DBMS calls under the common log-file
// rules (vyr/common/log_files.h: open list, one id buffer per open log file, pool and
// table choice). Ids travel in blocks of 100 as FORALL blocks; the catalogue of each
// owner (vyr_logfiles, the shared vyr_logfile_data and the id sequence) is made in the
// owner's schema, every object named with its owner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "statement/ora_cursor.h"
#include "vyr/common/log_file_exports.h"
#include "vyr/common/log_files.h"
#include "vyr/logfile_record.h"

namespace vyr::ora {

using vyr::common::LogFileEntry;
using vyr::common::LogFileState;

// Ids a FORALL block carries.
constexpr size_t kLogBlock = 100;

// The DBMS calls of the common rules on this connection. Every write commits unless the
// caller holds a user transaction.
class OraLogStore final : public vyr::common::LogFileStore {
 public:
  explicit OraLogStore(DB_INSTANCE* inst) : inst_(inst) {}
  int insert_ids(const DB_LOGFILE_INFO& log, const std::vector<int64_t>& ids) override;
  int delete_ids(const DB_LOGFILE_INFO& log, const std::vector<int32_t>& ids) override;
  int pool_take(int32_t* table) override;
  int create_table(bool session, int32_t* temporary, std::u16string* qualified, std::u16string* bare) override;
  size_t insert_batch() const override { return kLogBlock; }
  // Oracle's DDL commits: no table is made inside a user transaction.
  bool may_create_tables() const override;

 private:
  DB_INSTANCE* inst_;
};

struct OraLogName {
  std::u16string owner, name;  // as SQL takes them: unquoted parts upper-cased
};

// What the common log-file exports ask of this back-end (registered with DB_log_init's
// file).
const vyr::common::LogFileExportPolicy& db_log_export_policy();
const vyr::common::LogFileCombinePolicy& db_log_combine_policy();
// The connection's state (null before DB_log_init) and its release.
LogFileState* db_log_state(DB_INSTANCE* inst);
void db_log_state_free(DB_INSTANCE* inst);
// The session number of temporary log files: the connection id when positive, else
// made of the process id and the time.
int32_t db_log_session_number(DB_INSTANCE* inst);

// A user or owner name that may stand in a statement: a plain identifier, or a quoted
// one without quotes inside, within an owner's length.
bool db_log_plain_name(const std::u16string& name);
// owner.name, where the last '\' (when the default owner holds none), else the last '|',
// ',', ':', ';', '!' or blank (the first of them found, in this order) stands for the
// dot; the owner defaults to default_owner, else the current user. -66 for a null or
// unparsable name.
int db_log_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, OraLogName* out);
// The current user, and whether it is the admin schema's user.
std::u16string db_log_current_user(DB_INSTANCE* inst);
bool db_log_user_is_admin(DB_INSTANCE* inst);
// The owner's log files may be changed by the current user: the owner or the admin.
bool db_log_may_write(DB_INSTANCE* inst, const std::u16string& owner);
std::u16string db_log_owner_of(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info);
// The data table as SQL names it: the recorded table (0x40), the admin schema's pool
// table, the owner's standalone or session table, else the owner's shared table.
std::u16string db_make_logfile_data_table_name(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info);
// Its table has no logfile_data_id column: a standalone table of its own.
bool db_log_without_data_id(const DB_LOGFILE_INFO& info);
// The names of an owner's catalogue objects.
std::u16string db_log_catalogue(const std::u16string& owner);
std::u16string db_log_shared_table(const std::u16string& owner);
// Product code of an Oracle code of a log-file statement: 942 -37, 955 -62, 1031 -44,
// 1403 -43, 1418 -64, others -51.
int32_t db_log_map_ora(int32_t ora);
// A number as text.
std::u16string db_log_decimal(int64_t v);
// Commit unless the caller holds a user transaction.
int32_t db_log_exec_kind(DB_INSTANCE* inst);

// ---- the catalogue ----
// The owner's catalogue can be used (probed once per owner and connection): 0 or -37.
int db_log_system_tables_exist(DB_INSTANCE* inst, const std::u16string& owner);
// Makes the owner's catalogue (955 counts as made): 0; -288 inside a user transaction
// or when a step fails, its reason in the log.
int db_log_system_tables_create(DB_INSTANCE* inst, const std::u16string& owner);
// The catalogue row of a new log file: logfile_id and data id from the owner's sequence
// (-37 without it), the session tag, the bare name; -37 without the catalogue.
int S_register_logfile(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& bare,
                    DB_LOGFILE_INFO* info);
// The rows of the owner's catalogue under that bare name (bound): -37 without catalogue.
int S_cached_query_logfile(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& bare,
                         std::vector<DB_LOGFILE_INFO>* out);
// The current row of a catalogue read whose first seven items are logfile_name,
// logfile_id, logfile_data_id, registration_id, flags, session_tag and column_name, its
// name made the owner's.
DB_LOGFILE_INFO db_log_catalogue_row(OraCursor& c, const std::u16string& owner);
// The owner's catalogue rows (of one registration when registration_id > 0), without
// those of standalone and session tables: -37 without catalogue.
int S_query_logfile(DB_INSTANCE* inst, const std::u16string& owner, int64_t registration_id,
                      std::vector<DB_LOGFILE_INFO>* out);
int S_delete_logfiles_table_by_id(DB_INSTANCE* inst, const std::u16string& owner, int32_t logfile_id);
// A new data id from the owner's sequence, stored in the row: the old rows stay for the purge.
int db_log_new_data_id(DB_INSTANCE* inst, const std::u16string& owner, DB_LOGFILE_INFO* info);
// Catalogue row changes: a log file's data id, its flags, its row by name (-43 for none).
int db_log_set_data_id(DB_INSTANCE* inst, const std::u16string& owner, int32_t data_id, int32_t logfile_id);
int db_log_set_flags(DB_INSTANCE* inst, const std::u16string& owner, int32_t flags, int32_t logfile_id);
int S_cached_delete_logfile(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& bare);
// A catalogue row renamed (a deleted log file's entry taken over by a new one): -43 for
// no row.
int S_update_logfile_name(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& bare,
                          int32_t logfile_id);
// The storage clauses of a user's log tables, from the DBTUNE keyword LOGFILE_<user>
// (LOGFILE_DEFAULTS behind it); every clause empty when neither has rows (`what` names
// the tables in the warning then logged). A clause that would end its statement is
// refused (-66), nothing made.
struct OraLogStorage {
  std::u16string lf_indexes, lf_storage;                    // the catalogue
  std::u16string ld_storage, ld_index_data_id, ld_index_rowid;  // shared and pooled tables
  std::u16string session_storage, session_index;            // session and standalone tables
};
int db_log_storage(DB_INSTANCE* inst, const std::u16string& user, const char* what, OraLogStorage* out);
// At the end of a connection: the current user's temporary log files of this
// connection, and of connections the server's process lookup finds gone, lose their
// catalogue rows and their tables (a pool table emptied). Only while the server's
// registration hook is set; failures of the tables logged.
int db_log_purge_logfiles(DB_INSTANCE* inst);
// The pool tables brought in line with the pool size: a missing one made (the admin
// schema's LOGFILE_ keyword gives its storage) and listed, a surplus one that no live
// connection holds unlisted and dropped. The first failure ends it.
int db_update_logfile_pool(DB_INSTANCE* inst, int32_t size);
// MINSTANDALONELOGS, MAXSTANDALONELOGS, LOGFILEPOOLSIZE and ALLOWSESSIONLOGFILE set 0
// in SERVER_CONFIG (a missing one logged), committed.
int db_log_pool_config_reset(DB_INSTANCE* inst);
// A pool table emptied by logfile_util (outside a user transaction; DELETE inside).
int db_log_pool_truncate(DB_INSTANCE* inst, const std::u16string& table);
// A table of the log file's own emptied whole: TRUNCATE, or the pool's truncate, outside
// a user transaction, DELETE inside one.
int db_log_empty_own_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info);
// A deleted entry of the owner and name kept for reuse, removed before a log file of
// that name gets a shared-table row: its table dropped or emptied, its catalogue row
// deleted, a pool table no other log file uses handed back.
void db_log_drop_deleted_entry(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& bare);
// Empties a table of its own whole (DELETE inside a user transaction, where TRUNCATE
// would commit).
int db_log_truncate_table(DB_INSTANCE* inst, const std::u16string& table);
// A whole data table's rows, and a shared-table log file's rows by its data id.
int S_delete_shared_logfile_data_table(DB_INSTANCE* inst, const std::u16string& table);
int S_delete_log_data_by_id(DB_INSTANCE* inst, const std::u16string& owner, int32_t data_id);
// The owner's shared rows no catalogue row holds any more (none without a catalogue).
int S_log_purge_deleted_data(DB_INSTANCE* inst, const std::u16string& owner);
// Ids of a shared-table and of a session-table log file.
int db_log_count_shared(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count);
int db_log_count_session(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count);
// Empties a log file: by data id where its table holds others, the whole table of a
// standalone one, a new data id for a shared-table one not deleted by id.
int db_log_clear_data(DB_INSTANCE* inst, DB_LOGFILE_INFO* info);
// The ids of the log file's data table, distinct.
int db_log_count_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count);
// The rows of one log file copied into another's table (distinct ids), committed unless
// the caller holds a user transaction.
int db_log_copy_rows(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target);
// One statement on log-file tables as DB_log_combine runs it.
int db_log_run(DB_INSTANCE* inst, const std::u16string& sql);
// Deletes a log file by name (its rows as its kind needs, its catalogue row, its entry).
int db_log_delete_by_name(DB_INSTANCE* inst, const VYRWCHAR* name);
// Whether an entry the caller holds has that name.
int db_log_is_open(DB_INSTANCE* inst, const VYRWCHAR* name);
// A pool table for this connection (0 when none is free, no pool is kept or the pool
// may not be asked now), through logfile_util.
int db_log_pool_get_id(DB_INSTANCE* inst, int32_t* table);
// The connection's session table, and its next standalone table (owner-qualified, never
// made twice under one number): 0 or -288.
int S_create_session_table(DB_INSTANCE* inst, std::u16string* qualified, std::u16string* bare);
int S_create_standalone_table(DB_INSTANCE* inst, std::u16string* qualified, std::u16string* bare);
int log_create_own_table(DB_INSTANCE* inst, bool session, std::u16string* qualified, std::u16string* bare);
// ---- for the engine's own statements ----
// The INSERT ... SELECT that adds the ids a query selects to a log file the descriptor
// writes (its buffered ids written first): the column defaults to the registration's
// row-id column; with bind, the data id is the marker :logfile_data_id (*data_id its value).
int db_log_add_user_ids_sql(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* tables,
                            const VYRWCHAR* condition, bool bind, std::u16string* sql, int32_t* data_id);
int db_log_add_user_ids_by_query(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column,
                                 const VYRWCHAR* tables, const VYRWCHAR* condition);
int db_log_add_user_ids(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* tables, const VYRWCHAR* condition);
// The same with n values bound in order (their markers named in the text) before the
// data id: -37 for ORA-942, -25 for ORA-1031.
int db_log_add_user_ids_by_bound_query(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column,
                                       const VYRWCHAR* tables, const VYRWCHAR* condition, int32_t n,
                                       const char* const* names, const int64_t* values);
// A list of ids separated by commas (spaces between them allowed), as the callers'
// state lists come: false for anything else, an empty entry or a value past int64.
bool db_parse_id_list(const VYRWCHAR* text, std::vector<int64_t>* ids);
// The rows of a whole SELECT (data id and row id, or row id) into the log file.
int db_log_add_ids_by_select(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* select);
// Copies of the entries (not deleted) of that name, else of that owner, else of that
// registration or data id.
int db_log_find_open(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* owner, int64_t registration_id,
                     int32_t data_id, std::vector<DB_LOGFILE_INFO>* records);
// The log file of a data id: the open entries, then the current user's catalogue; -43.
int db_log_get_by_data_id(DB_INSTANCE* inst, int32_t data_id, DB_LOGFILE_INFO* out);
// The data table as a join names it (empty for a shared-table log file while tables of
// their own are about), and the index hint of that join.
std::u16string db_log_get_data_table_name(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info);
std::u16string db_log_get_index_hint(DB_INSTANCE* inst, const DB_LOGFILE_INFO& info);
// Hands a pool table back: -43 when the package found none.
int db_log_pool_release_id(DB_INSTANCE* inst, int32_t table);

}  // namespace vyr::ora
