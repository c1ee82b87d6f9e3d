// Attribute indexes of tables: the index of the shared-state tables made from a
// configuration string.
#pragma once

#include <cstdint>

#include "catalog/ora_index_list.h"
#include "connection/ora_instance.h"
#include "vyr/backend/tables.h"

namespace vyr::ora {

// "CREATE INDEX <index> ON <table>(<columns>) <config>": 0; -63 when it exists; -51.
int db_table_create_index_by_config_string(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* const* columns,
                                           int32_t count, const VYRWCHAR* index, const VYRWCHAR* config);

}  // namespace vyr::ora
