// The ends of log files on a CLI back-end: a log file emptied or deleted by name, the
// table a deleted log file left dropped before its name is used again, the purges of
// the temporary log files of this connection (at its end) and of connections gone (at
// a start), and the end of log files on a connection. Texts, names and the pool are the
// build's LogFileCalls.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/logfile/log_operations.h"
#include "vyr/common/log_files.h"
#include "vyr/logfile_record.h"

namespace vyr::cli {

// A standalone or session table emptied whole, or only the log file's rows where other
// session log files share its table.
int db_log_empty_own_table(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, const LogFileCalls& calls);
// A pool table given back, and the count of what the connection holds.
int db_log_give_back_pool(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log, const LogFileCalls& calls);
// A log file of that owner and name deleted earlier whose table the connection kept: it
// goes before a catalogued log file of the name is made.
int db_log_drop_kept_entry(DB_INSTANCE* inst, const LogName& want, const LogFileCalls& calls);
// The owner's temporary log files of connections the server knows to be gone (a failed
// lookup is no answer: those stay), their rows and tables with them.
int db_log_purge_gone(DB_INSTANCE* inst, const std::u16string& owner, const LogFileCalls& calls);
// This connection's temporary log files in the owner's catalogue, their tables dropped.
int db_log_purge_own(DB_INSTANCE* inst, const std::u16string& owner, const LogFileCalls& calls);
// DB_log_delete's body after its start: an open list entry closed for reuse (its table
// emptied), else the catalogue row and its shared rows deleted.
int db_log_delete_named(DB_INSTANCE* inst, const VYRWCHAR* name, const LogFileCalls& calls);
// The ids of one log file copied into another's data table.
int db_log_copy_ids(DB_INSTANCE* inst, const DB_LOGFILE_INFO& source, const DB_LOGFILE_INFO& target,
                    const LogFileCalls& calls);
// DB_log_end's body: the open writers' ids written, this connection's temporary log
// files purged (`orphans` then runs when the connection keeps neither standalone nor
// session tables), its pool tables given back, the state freed. `purge` says whether
// the database holds the engine's tables.
void db_log_end_connection(DB_INSTANCE* inst, vyr::common::LogFileState** slot, bool purge,
                           int (*orphans)(DB_INSTANCE* inst, const std::u16string& owner), const LogFileCalls& calls);

}  // namespace vyr::cli
