// The global-id indexes of versioned registered tables, brought to today's set at an
// upgrade: where the business table's global-id column has its index UUID_<id>, the
// indexes on the global id with the row id, on the adds table's global id and on both
// there.
#pragma once

#include "connection/db2_instance.h"

namespace vyr::db2 {

// 0, or -51 when the registries cannot be read (the extended error set); a failed index
// of one table does not stop the others.
int db_upgrade_globalid_index(DB_INSTANCE* inst);

}  // namespace vyr::db2
