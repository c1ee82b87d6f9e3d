// How the Informix back-end names the tables of log files, traces and each connection's
// own work: "<database>:<owner>_<name>" where a database is known, "<owner>_<name>"
// otherwise, so that each user's tables stay apart in one database.
#pragma once

#include <cstdint>
#include <string>

#include "connection/ifx_instance.h"
#include "vyr/logfile_record.h"

namespace vyr::informix {

// The log-file catalogue of an owner, in the given database or the current one.
std::u16string db_make_logfiles_table_name(const DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner);
// Where a log file's ids are kept: a table of its own as the record names it (prefixed
// "<database>:<owner>_" unless the name already holds its database), else the owner's
// shared data table ("vyr_logfile_data" without an owner).
std::u16string db_make_logfile_data_table_name(const DB_INSTANCE* inst, const DB_LOGFILE_INFO* log,
                                               const VYRWCHAR* database, const VYRWCHAR* owner);
// The connection's session log-file table, the connected user's without an owner.
std::u16string db_make_session_logfile_table_name(const DB_INSTANCE* inst, const VYRWCHAR* database,
                                                  const VYRWCHAR* owner);
// The connection's `n`-th standalone log-file table, the connected user's without an
// owner.
std::u16string db_make_standalone_logfile_table_name(const DB_INSTANCE* inst, const VYRWCHAR* database,
                                                     const VYRWCHAR* owner, int32_t n);
// The engine's log-file pool tables: the n-th, and the pool's catalogue.
std::u16string db_make_logpool_table_name(const DB_INSTANCE* inst, int32_t n);
std::u16string db_make_logfile_pool_table_name(const DB_INSTANCE* inst);
// The connected user's trace tables in the current database.
std::u16string db_make_trace_session_table_name(const DB_INSTANCE* inst);
std::u16string db_make_sql_trace_table_name(const DB_INSTANCE* inst);
// The connection's keyset table.
std::u16string db_make_keyset_table_name(const DB_INSTANCE* inst);

}  // namespace vyr::informix
