// A registered table's description on Informix: what its registration tells of its columns.
#pragma once

#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

namespace vyr::informix {

// The integer columns of the described ones that hold an XML column's document ids (its
// catalogue rows, names without regard to case) become XML columns. 0 or the read's code.
int db_table_mark_xml_columns(DB_INSTANCE* inst, const DB_REGINFO& registration, int16_t count, DB_COLUMN_DEF* defs);

}  // namespace vyr::informix
