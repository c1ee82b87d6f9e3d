// The server's DATETIME values are its local times; the engine keeps 64-bit calendar
// seconds, so dates past 2038 keep their value. The fraction of a second is left out.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

struct DB_INSTANCE;

namespace vyr::sqlserver {

int64_t db_time_from_timestamp(const SQL_TIMESTAMP_STRUCT& ts);
SQL_TIMESTAMP_STRUCT db_timestamp_from_time(int64_t when);

// The DBMS's clock read now: its UTC time and the server's local time, fractions kept.
int db_dbms_clock(DB_INSTANCE* inst, SQL_TIMESTAMP_STRUCT* utc, SQL_TIMESTAMP_STRUCT* local);

}  // namespace vyr::sqlserver
