// Log-file operations on a CLI back-end: opening by mode, look-ups by name, data id,
// owner and table, the rights others get, copies, sorts and the clearing of a writer's
// log file. The catalogue's texts, the name rules and the data tables are the build's,
// handed in as LogFileCalls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/common/log_file_exports.h"
#include "vyr/common/log_files.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

// A log-file name split: database, owner and table part, folded as the database folds.
struct LogName {
  std::u16string database, owner, table;
};

struct LogFileCalls {
  // Start of every log-file export: the extended error cleared; -65 without an
  // instance, -44 when log files are not enabled.
  int (*begin)(DB_INSTANCE* inst);
  int (*parse_name)(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, LogName* out);
  bool (*same_name)(DB_INSTANCE* inst, const LogName& a, const LogName& b);
  // The current user is the owner or the administrative owner.
  bool (*may_write)(DB_INSTANCE* inst, const std::u16string& owner);
  std::u16string (*user)(DB_INSTANCE* inst);
  int (*names_equal)(const DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b);
  vyr::common::LogFileState* (*state)(DB_INSTANCE* inst);
  std::unique_ptr<vyr::common::LogFileStore> (*make_store)(DB_INSTANCE* inst);
  // A table's name as written equals database.owner.table (the stored one parsed with
  // the current user's defaults).
  bool (*same_table)(DB_INSTANCE* inst, const VYRWCHAR* written, const VYRWCHAR* stored);
  // Catalogue rows of the owner (empty: the current user) matching the condition, which
  // may hold one text marker bound to `bound`. -37 without the catalogue.
  int (*query)(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& condition,
               const std::u16string* bound, bool single, bool with_location, std::vector<DB_LOGFILE_INFO>* out);
  // List entries, not removed, that match a name, else an owner, else a registration or data id.
  void (*list_entries)(DB_INSTANCE* inst, const VYRWCHAR* name, const std::u16string* owner, int64_t registration_id,
                       int32_t data_id, std::vector<DB_LOGFILE_INFO>* out);
  std::u16string (*catalogue)(DB_INSTANCE* inst, const std::u16string& owner);
  std::u16string (*data_table)(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log);
  int (*is_open)(DB_INSTANCE* inst, const VYRWCHAR* name);
  int (*clear_data)(DB_INSTANCE* inst, const std::u16string& owner, DB_LOGFILE_INFO* log);
  int (*delete_by_name)(DB_INSTANCE* inst, const VYRWCHAR* name);
  int (*copy_rows)(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target);
  // The ids of the log file's data table as they stand.
  int (*count_rows)(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count);
  // The catalogue's conditions: by name (one marker), by data id and by registration
  // (each followed by the number).
  const char16_t* name_condition;
  const char16_t* data_id_condition;
  const char16_t* registration_condition;
  // A build whose data tables may hold an id twice removes the repeats before a sort
  // counts (null: its keys keep every id once).
  int (*remove_duplicates)(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) = nullptr;
  // SELECT on one table given or taken back (null: DB_table_grant_access and
  // DB_table_revoke_access), and what the build grants beside the tables (null: nothing).
  int (*grant_select)(DB_INSTANCE* inst, const std::u16string& table, const VYRWCHAR* user, bool grant) = nullptr;
  int (*grant_more)(DB_INSTANCE* inst, const std::u16string& owner, const VYRWCHAR* user, bool grant) = nullptr;
  // One statement on the log files' tables, its transaction ended; no row touched is no
  // failure (the combine policy's run).
  int (*run)(DB_INSTANCE* inst, const std::u16string& sql) = nullptr;
  // For the ends of log files (vyr/cli/logfile/log_purges.h): the owner's shared data
  // table and the connection's session table as SQL names them, a pool table given back,
  // the catalogue's condition of temporary log files (after " AND"), and the name
  // prefixes of the tables the log files make (no other table is dropped).
  std::u16string (*shared_table)(DB_INSTANCE* inst, const std::u16string& owner) = nullptr;
  std::u16string (*session_table)(DB_INSTANCE* inst, const std::u16string& owner) = nullptr;
  int (*pool_release)(DB_INSTANCE* inst, int32_t table) = nullptr;
  const char16_t* temporary_condition = nullptr;
  const char16_t* standalone_prefix = nullptr;
  const char16_t* session_prefix = nullptr;
};

// The list's entries, not removed, of a name (its database too), else of an owner, else
// of a registration or data id, through the build's name rules.
void db_log_entries_matching(DB_INSTANCE* inst, const VYRWCHAR* name, const std::u16string* owner,
                             int64_t registration_id, int32_t data_id, std::vector<DB_LOGFILE_INFO>* out,
                             const LogFileCalls& calls);
// This connection holds the named log file open.
int db_log_held_open(DB_INSTANCE* inst, const VYRWCHAR* name, const LogFileCalls& calls);
// The ids of a log file, pending ids of its open writers written first.
int db_log_count_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count, const LogFileCalls& calls);

// DB_log_combine's policy (vyr/common/log_file_exports.h) over the build's calls.
template <const LogFileCalls& (*Calls)()>
const vyr::common::LogFileCombinePolicy& log_combine_policy() {
  static const vyr::common::LogFileCombinePolicy policy{
      [](DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) {
        LogName x, y;
        return Calls().parse_name(inst, a, nullptr, &x) == 0 && Calls().parse_name(inst, b, nullptr, &y) == 0 &&
               Calls().same_name(inst, x, y);
      },
      [](DB_INSTANCE* inst, const VYRWCHAR* name) {
        LogName n;
        return Calls().parse_name(inst, name, nullptr, &n) == 0 && Calls().may_write(inst, n.owner);
      },
      [](DB_INSTANCE* inst, const VYRWCHAR* name) { return Calls().is_open(inst, name); },
      [](DB_INSTANCE* inst, const VYRWCHAR* result) {
        LogName n;
        Calls().parse_name(inst, result, nullptr, &n);
        return n.owner + u"." + n.table;
      },
      [](DB_INSTANCE* inst, const DB_LOGFILE_INFO& log) { return Calls().data_table(inst, log); },
      [](DB_INSTANCE* inst, const std::u16string& sql) { return Calls().run(inst, sql); },
      [](DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, int64_t* count) {
        return db_log_count_ids(inst, log, count, Calls());
      },
      [](DB_INSTANCE* inst, const VYRWCHAR* input, DB_LOGFILE_INFO* log) {
        LogName n;
        Calls().parse_name(inst, input, nullptr, &n);
        return Calls().clear_data(inst, n.owner, log);
      },
      [](DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target) {
        return Calls().copy_rows(inst, source, target);
      },
      [](DB_INSTANCE* inst, const VYRWCHAR* name) { return Calls().delete_by_name(inst, name); },
  };
  return policy;
}

// The start of DB_log_create: the name split, the right to write checked, the place of
// the ids cleared (the build chooses it), the session tag set, the registration, a layer
// log file's layer and a named column (64-bit too when `wide_column`) checked.
int db_log_create_begin(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, const LogFileCalls& calls,
                        std::u16string (*table_name)(const DB_REGINFO& registration), bool wide_column,
                        LogName* name);

// Where a new log file keeps its ids: a temporary log file of the current user takes a
// closed entry of the connection again (*reused; *same when it had the name), else the
// table the rules choose for connection `connection_id`, `before` (null: nothing) run
// first; any other log file, and one the rules send there, the owner's shared table
// (*shared).
int db_log_create_place(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, const LogName& n, int32_t connection_id,
                        void (*before)(DB_INSTANCE* inst), const LogFileCalls& calls, int* shared,
                        vyr::common::LogFileEntry** reused, bool* same);
// What a build gives the end of DB_log_create (after db_log_create_place): where a new
// log file's ids go, and its own steps around the catalogue.
struct LogCreateFinish {
  std::u16string data_database;  // the database of the data tables
  std::u16string pool_owner;     // the owner of the pool tables
  std::u16string pool_prefix;    // a pool table's name before its number
  std::u16string shared_table;   // the owner's shared data table
  std::u16string kept_name;      // the record's name as it is kept
  std::function<int()> ensure_shared;   // the owner's tables, for a shared log file
  std::function<int()> rename_reused;   // a reused entry's catalogue row takes the new name
  std::function<int()> drop_kept;       // a kept entry of the same name dropped
  std::function<int()> register_row;    // the catalogue row written
  std::function<int()> make_catalogue;  // the owner's catalogue made, when the row found none
  // The registration's answer as the build reads it, and what follows a registration
  // (null: the answer as it is).
  std::function<int(int rc)> registered;
};
// The end of DB_log_create: the data table's place named, the owner's tables made for a
// shared one, a reused entry renamed, a temporary log file without a catalogue row
// numbered down from the countdown, any other registered (again once its catalogue is
// made); then the record's name and the open list's entry.
int db_log_create_finish(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, const LogName& n, int shared,
                         vyr::common::LogFileEntry* reused, bool same, vyr::common::LogFileState* state,
                         const LogCreateFinish& f);
// The start of DB_log_alter: the name split, the right to write checked, the stored
// record read; *unchanged when it keeps the persistence asked for.
int db_log_alter_begin(DB_INSTANCE* inst, const DB_LOGFILE_INFO* info, const LogFileCalls& calls, LogName* name,
                       DB_LOGFILE_INFO* stored, bool* unchanged);

// The exports' bodies.
int db_log_open(DB_INSTANCE* inst, DB_LOGFILE_INFO* info, int32_t mode, int32_t* descriptor, const LogFileCalls& calls);
int db_log_sort(DB_INSTANCE* inst, const VYRWCHAR* name, int64_t* count, const LogFileCalls& calls);
int db_log_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* name, DB_LOGFILE_INFO* out, const LogFileCalls& calls);
int db_log_get_by_owner(DB_INSTANCE* inst, const VYRWCHAR* owner, DB_LOGFILE_INFO** out, int32_t* count,
                        const LogFileCalls& calls);
int db_log_get_by_table(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_LOGFILE_INFO** out,
                        int32_t* count, const LogFileCalls& calls);
// Select rights on the owner's catalogue and on the data tables of its open log files.
int db_log_grant_or_revoke(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* user, bool grant,
                           const LogFileCalls& calls);
int db_log_copy(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target, const LogFileCalls& calls);
// DB_log_delete: the start of every log-file export, then the build's delete by name.
int db_log_delete(DB_INSTANCE* inst, const VYRWCHAR* name, const LogFileCalls& calls);

// The log file of a data id, from the connection's list or the catalogue.
int db_log_get_by_data_id(DB_INSTANCE* inst, int32_t data_id, DB_LOGFILE_INFO* out, const LogFileCalls& calls);
// Empties the log file a writer's descriptor holds, its buffered ids dropped.
int db_log_clear_by_id(DB_INSTANCE* inst, int32_t descriptor, const LogFileCalls& calls);
}  // namespace vyr::cli
