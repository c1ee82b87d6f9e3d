// DB_log_create on a CLI build whose ids go to an owner's shared table, a pool table or
// a table of the connection's own, and whose catalogue row is written by the build: the
// build's names, widths and steps in one form, the order of the steps the family's.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/cli/logfile/log_operations.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace vyr::cli {

struct LogCreateForm {
  // A registration's table as a log file names it.
  std::u16string (*registration_table)(const DB_REGINFO& registration);
  // The connection id its own tables are named by.
  int32_t (*connection_id)(DB_INSTANCE* inst);
  // The database of the data tables.
  std::u16string (*data_database)(DB_INSTANCE* inst);
  // The owner and name head of the pool tables, the owner's shared data table.
  std::u16string pool_owner;
  const char16_t* pool_prefix;
  const char16_t* shared_table;
  // What stands between database and owner in the name the record keeps.
  char16_t database_mark;
  // The bound width of a name the catalogue row takes.
  int32_t name_width;
  // The owner's catalogue, shared table and sequence: checked, made when missing; made.
  int (*ensure_owner_tables)(DB_INSTANCE* inst);
  int (*make_owner_tables)(DB_INSTANCE* inst);
  // The catalogue row of the new log file.
  int (*register_row)(DB_INSTANCE* inst, const std::u16string& owner, const std::u16string& name,
                      DB_LOGFILE_INFO* info);
};

// db_log_create_begin (a named column keeps INTEGER values), db_log_create_place for
// the form's connection id, then db_log_create_finish with the form's steps; a reused
// entry's catalogue row is renamed in the log user's catalogue.
int db_log_create_with(const LogCreateForm& form, DB_INSTANCE* inst, DB_LOGFILE_INFO* info,
                       const LogFileCalls& calls);

}  // namespace vyr::cli
