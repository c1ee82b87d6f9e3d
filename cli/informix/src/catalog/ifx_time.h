// A DBMS date-time value (the server's local time) as calendar seconds.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

namespace vyr::informix {

int64_t db_timestamp_seconds(const SQL_TIMESTAMP_STRUCT& stamp);

}  // namespace vyr::informix
