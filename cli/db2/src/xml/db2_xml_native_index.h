// The index record that describes a native XML column's value indexes.
#pragma once

#include "vyr/backend/xml.h"
#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// 0 with *out a record of one tag per value index of the table's column (malloc'd, the
// tags too), or null when the column has none; the list's failure, -12 for memory, or
// -66 for a pattern longer than a tag's path holds.
int db_xml_native_index_record(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                               DB_XMLINDEX_INFO** out);

}  // namespace vyr::db2
