// What the client's table lists leave out: SQL Server's own objects and the engine's
// system tables.
#pragma once

#include <string_view>

#include "connection/mss_instance.h"

namespace vyr::sqlserver {

// 1 when owner.table is one of SQL Server's objects or one of the engine's system
// tables, else 0. *include is set when the connected user is the engine's administrator
// and the table is VYR_compress_log, which that user's lists show.
int db_is_system_object(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table, int* include);

}  // namespace vyr::sqlserver
