// The columns of a multiversioned table's deletes table on the CLI builds: the state a
// deleted row version was made in, its row id and the state that deleted it, none
// nullable; the row id is 64-bit when the registration's row ids are.
#pragma once

#include <cstdint>

#include "vyr/column_def.h"

namespace vyr::cli {

void db_deletes_table_columns(int32_t object_flags, DB_COLUMN_DEF (&columns)[3]);

}  // namespace vyr::cli
