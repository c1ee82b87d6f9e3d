// The history table of an archived registration, as the server's archive record names it.
#pragma once

#include <string>

#include "vyr/reginfo.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// -1008 without the server's archive hook, -37 when the record names no history table.
int db_registration_get_history_table_name(DB_INSTANCE* inst, const DB_REGINFO* reg, std::u16string* name);

}  // namespace vyr::db2
