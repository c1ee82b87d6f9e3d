// A CLI DBMS's DATETIME and TIMESTAMP values are its local times; the engine keeps 64-bit
// calendar seconds, so dates past 2038 keep their value. The fraction of a second is left out.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

namespace vyr::cli {

// Daylight saving as the zone's rules find it for that moment.
int64_t db_timestamp_seconds(const SQL_TIMESTAMP_STRUCT& ts);
SQL_TIMESTAMP_STRUCT db_seconds_timestamp(int64_t when);

}  // namespace vyr::cli
