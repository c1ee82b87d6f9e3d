// DB2's clock as the archives read it: the UTC and the local time of one reading.
#pragma once

#include "vyr/common/cursor.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// One reading of CURRENT TIMESTAMP on the primary connection, in UTC and in the DBMS's
// local time (milliseconds kept).
int db_archive_current_timestamps(DB_INSTANCE* inst, vyr::common::CursorTime* utc, vyr::common::CursorTime* local);

}  // namespace vyr::db2
