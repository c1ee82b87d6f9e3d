// The instance's status: the STATUS row of the server configuration table, as every
// back-end reads it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/common/cursor.h"

namespace vyr::common {

// The query of the status row from the table named `server_config` (as the statement
// names it).
std::u16string db_instance_status_sql(std::u16string_view server_config);
// The status from that query's answer: `rc` is what running it returned, the cursor
// holds its row. No row is status 1 (a NULL value too); a lost connection or database
// is status 3 and QO_DB_CONNECTION_LOST.
int db_instance_status_answer(Cursor& cursor, int rc, int32_t* status);
// The status of the row as read (`found` false: there was none).
int32_t db_instance_status_of_row(bool found, bool null, int32_t value);

}  // namespace vyr::common
