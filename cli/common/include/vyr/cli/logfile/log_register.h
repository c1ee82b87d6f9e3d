// The catalogue row of a new log file on a CLI back-end: its id from the owner's
// sequence, its session tag, and the row written and committed on the secondary
// connection. The text, the widths, the case of the names and the reading of a refused
// insert are the build's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "vyr/backend_api.h"
#include "vyr/common/cursor.h"
#include "vyr/logfile_record.h"

namespace vyr::cli {

struct LogRegisterRow {
  // The INSERT of the ten columns, each a marker: name, id, data id, registration,
  // flags, session tag, column, data database, data owner, data table.
  std::u16string sql;
  // The bound width of the name.
  int32_t name_width = 0;
  // The last four columns as the build keeps them, each with its NULL flag.
  std::u16string place[4];
  bool place_null[4] = {false, false, false, false};
  // The build's own answers for a failed insert read as the family's codes (-252 for a
  // name the catalogue holds already, -37 for no row written); null for none.
  int (*refusal)(int rc, const vyr::common::CursorError& error) = nullptr;
};

// -66 for a registration id outside -1..INT32_MAX (-1: a log file of no table) before
// anything runs; `next_id` takes the id, then the row goes in with that id as log-file
// and data id and, for a temporary log file, `session` as its tag. -252 for a name held
// already, -44 without the right to write, the code of another failure (the insert
// rolled back); on success info's ids and tag are the row's.
int db_log_register_row(DB_INSTANCE* inst, const LogRegisterRow& row, const std::u16string& name, int32_t session,
                        const std::function<int(int32_t* id)>& next_id, DB_LOGFILE_INFO* info);

}  // namespace vyr::cli
