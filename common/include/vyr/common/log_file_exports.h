// The log-file exports whose bodies are the same on every back-end that keeps log files
// over the rules of vyr/common/log_files.h, each with the back-end's policy: where its
// instance keeps the state, its session tag, settings and purge, its current user and
// its store. The exports that are nothing but these bodies are defined once, in the
// export group common/exports/log_files, over the policies the back-end registers
// (LogFileRegistration); the others call these with the back-end's own policy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"
#include "vyr/common/log_files.h"
#include "vyr/server_config.h"

namespace vyr::common {

struct LogFileExportPolicy {
  // The connection's state slot in the back-end's instance (made by the start, freed by
  // the back-end's end).
  LogFileState** (*state_slot)(DB_INSTANCE* instance);
  // Tag of the connection's temporary log files.
  int32_t (*session_tag)(DB_INSTANCE* instance);
  // The server settings the connection was opened with (null: none).
  const DB_SERVER_CONFIG* (*server_config)(DB_INSTANCE* instance);
  // What the start removes of dead connections' log files, when it may tell them.
  void (*purge_at_start)(DB_INSTANCE* instance);
  // The user new temporary log files belong to.
  std::u16string (*current_user)(DB_INSTANCE* instance);
  // The writes of the id buffers on this connection.
  std::unique_ptr<LogFileStore> (*store)(DB_INSTANCE* instance);
  // The name splits into the parts of a log-file name.
  bool (*name_parses)(DB_INSTANCE* instance, const VYRWCHAR* name);
  // The log file's own record for the caller's (which may carry only the name).
  int (*full_record)(DB_INSTANCE* instance, const DB_LOGFILE_INFO* in, DB_LOGFILE_INFO* out);
  // The number of ids in the log file's data table.
  int (*count_rows)(DB_INSTANCE* instance, const DB_LOGFILE_INFO& log, int64_t* count);
};

// The store member of a back-end whose store is made of the connection alone.
template <class Store>
std::unique_ptr<LogFileStore> log_store_of(DB_INSTANCE* instance) {
  return std::make_unique<Store>(instance);
}

// The name_parses member over the back-end's own split of a log-file name.
template <class Name, int (*Parse)(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, Name*)>
bool log_name_parses(DB_INSTANCE* instance, const VYRWCHAR* name) {
  Name n;
  return Parse(instance, name, nullptr, &n) == 0;
}

// What DB_log_combine asks of the back-end beyond the policy above: its names, its
// statement and its steps on whole log files.
struct LogFileCombinePolicy {
  // Both names split and name the same log file.
  bool (*same_name)(DB_INSTANCE* instance, const VYRWCHAR* a, const VYRWCHAR* b);
  // The current user may change the named log file (its owner, or the admin).
  bool (*may_write)(DB_INSTANCE* instance, const VYRWCHAR* name);
  // This connection holds the named log file open.
  int (*is_open)(DB_INSTANCE* instance, const VYRWCHAR* name);
  // The name a new result is created under.
  std::u16string (*result_name)(DB_INSTANCE* instance, const VYRWCHAR* result);
  // The data table of a log file as SQL names it.
  std::u16string (*data_table)(DB_INSTANCE* instance, const DB_LOGFILE_INFO& log);
  // One statement on the log files' tables, its transaction ended; no row touched is no
  // failure.
  int (*run)(DB_INSTANCE* instance, const std::u16string& sql);
  // The result's ids, counted as DB_log_count counts them.
  int (*count)(DB_INSTANCE* instance, const DB_LOGFILE_INFO& log, int64_t* count);
  // Empties the input the result replaces (named as the caller named it).
  int (*clear)(DB_INSTANCE* instance, const VYRWCHAR* input, DB_LOGFILE_INFO* log);
  int (*copy_rows)(DB_INSTANCE* instance, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target);
  int (*delete_by_name)(DB_INSTANCE* instance, const VYRWCHAR* name);
  // The exports of those names (a test hands in its own).
  int (*get_by_name)(DB_INSTANCE* instance, const VYRWCHAR* name, DB_LOGFILE_INFO* out) = DB_log_get_by_name;
  int (*make_name)(DB_INSTANCE* instance, VYRWCHAR* name) = DB_log_make_name;
  int (*create)(DB_INSTANCE* instance, DB_LOGFILE_INFO* info) = DB_log_create;
};

// What DB_log_get_id_list asks of the back-end: the SELECT of a log file's ids.
struct LogFileReadPolicy {
  // Sets *cursor to a new cursor of the back-end (before anything can fail) and runs on
  // it the SELECT of the log file's ids in rowsets of 100: 0 with the first id current,
  // QO_NO_MORE_ROWS when there is none.
  int (*open)(DB_INSTANCE* instance, const DB_LOGFILE_INFO& log, std::unique_ptr<Cursor>* cursor);
  // Runs once the last id was read (null: nothing).
  void (*finished)(DB_INSTANCE* instance);
};

// Start of every log-file export: the extended error cleared; QO_INVALID_POINTER without
// an instance, QO_LOGS_NOT_ENABLED before the start.
int db_log_export_begin(DB_INSTANCE* instance, const LogFileExportPolicy& policy);
// DB_log_init: the state made once, started with the session tag and the server's
// settings, the dead connections' log files purged; then log files are enabled.
int db_log_export_init(DB_INSTANCE* instance, const LogFileExportPolicy& policy);
// DB_log_add_id_list (add) and DB_log_delete_id_list.
int db_log_export_take_ids(DB_INSTANCE* instance, const LogFileExportPolicy& policy, int32_t descriptor,
                           const int64_t* ids, int32_t count, bool add);
// DB_log_get_by_fdes: the record of a descriptor the caller holds.
int db_log_export_get_by_fdes(DB_INSTANCE* instance, const LogFileExportPolicy& policy, int32_t descriptor,
                              DB_LOGFILE_INFO* out);
// DB_log_get_id_list: up to `most` ids of a log file opened for reading, the next
// block at each call; the last block comes with QO_NO_MORE_ROWS, as does every later call.
int db_log_export_get_id_list(DB_INSTANCE* instance, const LogFileExportPolicy& policy, const LogFileReadPolicy& read,
                              int32_t descriptor, int32_t most, int64_t* ids, int32_t* count);
// DB_log_count: the ids of a log file, its writers' buffered ids written first.
// QO_INVALID_PARAM_VALUE for a null record or count, or a name that does not split.
int db_log_export_count(DB_INSTANCE* instance, const LogFileExportPolicy& policy, const DB_LOGFILE_INFO* info,
                        int64_t* count);
// DB_log_combine: a third log file from two of the same table and id kind (1
// intersection, 2 union, 3 difference, 4 symmetric difference), filled by one statement
// in the DBMS; a result named like an input is built under a temporary name and then
// replaces that input. *count: the result's ids. A failed fill deletes the result; a
// failed copy back into the emptied input keeps the temporary log file.
int db_log_export_combine(DB_INSTANCE* instance, const LogFileExportPolicy& policy,
                          const LogFileCombinePolicy& combine, const VYRWCHAR* first, const VYRWCHAR* second,
                          const VYRWCHAR* result, int32_t operation, int64_t* count);
// DB_log_close: the descriptor's log file closed, its buffered ids written first.
int db_log_export_close(DB_INSTANCE* instance, const LogFileExportPolicy& policy, int32_t descriptor);
// DB_log_make_name: a temporary name of the current user no other session makes.
int db_log_export_make_name(DB_INSTANCE* instance, const LogFileExportPolicy& policy, VYRWCHAR* name);

// The policies of the back-end linked into this library, for the exports of the group
// common/exports/log_files. A back-end that takes the group registers them once, with
// a LogFileRegistration object at namespace scope in the file that defines its
// DB_log_init (no connection has log files without it, so every program that can
// enable them holds the registration).
struct LogFilePolicies {
  const LogFileExportPolicy* exports = nullptr;
  const LogFileReadPolicy* read = nullptr;
  const LogFileCombinePolicy* combine = nullptr;
};
// Null members: no back-end registered log files in this library.
const LogFilePolicies& log_file_policies();

class LogFileRegistration {
 public:
  LogFileRegistration(const LogFileExportPolicy& exports, const LogFileReadPolicy& read,
                      const LogFileCombinePolicy& combine);
};

}  // namespace vyr::common
