// DB2's TIMESTAMP values of the shared-state tables are local time: the conversions to
// and from the engine's seconds.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

namespace vyr::db2 {

int64_t db_timestamp_seconds(const SQL_TIMESTAMP_STRUCT& ts);
SQL_TIMESTAMP_STRUCT db_seconds_timestamp(int64_t when);

}  // namespace vyr::db2
