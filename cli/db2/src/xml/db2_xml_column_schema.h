// The XML schema a native XML column's documents are validated against, read from the
// DBMS's schema repository through the documents' own schema ids.
#pragma once

#include <cstddef>

#include "vyr/types.h"

struct DB_INSTANCE;

namespace vyr::db2 {

// 0 with the schema's name in `name` (capacity `size`), empty when no document names
// one; -51 when the read fails; -66 for a table or column no statement can take.
int db_xmlcolumn_get_schema_name(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column, VYRWCHAR* name,
                                 size_t size);

}  // namespace vyr::db2
