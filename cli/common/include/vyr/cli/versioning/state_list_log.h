// Lists of state ids as SQL for a CLI back-end: a short list (or one holding an id above
// 2147483647) as the caller's formatter writes it, a long one as a subquery over a
// temporary log file of the connection, made afresh for each long list (the one before
// deleted first) and deleted with the list's release.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/logfile_record.h"

namespace vyr::cli {

// What differs per DBMS.
struct StateListLogPolicy {
  // The instance's log-file record of long lists and its "in place" flag.
  DB_LOGFILE_INFO* (*log)(DB_INSTANCE* inst);
  int32_t* (*made)(DB_INSTANCE* inst);
  // The table the log file's ids are kept in.
  std::u16string (*data_table)(DB_INSTANCE* inst, const DB_LOGFILE_INFO& log);
};

// The exports' bodies.
int db_state_list_string(const StateListLogPolicy& p, DB_INSTANCE* inst, const int64_t* ids, int32_t count,
                         void* formatter, VYRWCHAR** text);
int db_state_list_string_free(const StateListLogPolicy& p, DB_INSTANCE* inst, VYRWCHAR* text);

}  // namespace vyr::cli
