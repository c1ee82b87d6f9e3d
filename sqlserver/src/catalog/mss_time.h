// The server's DATETIME values are its local times; the engine keeps 64-bit calendar
// seconds, so dates past 2038 keep their value. The fraction of a second is left out.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

namespace vyr::sqlserver {

int64_t db_time_from_timestamp(const SQL_TIMESTAMP_STRUCT& ts);
SQL_TIMESTAMP_STRUCT db_timestamp_from_time(int64_t when);

}  // namespace vyr::sqlserver
