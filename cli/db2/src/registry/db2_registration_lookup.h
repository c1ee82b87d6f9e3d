// A table's registration as the server knows it, by the table's name.
#pragma once

#include "vyr/reginfo.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// The server's answer for the table (0, or -220 when it is not registered); -220 when the
// connection has no server to ask.
int db_registration_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out);

}  // namespace vyr::db2
