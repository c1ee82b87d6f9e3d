// Attribute indexes of tables: the release of a described list and the index of the
// shared-state tables made from a configuration string.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "vyr/backend/tables.h"

namespace vyr::ora {

// Frees what DB_table_describe_indexes handed out, entries with their columns and orders.
void db_index_list_free(DB_INDEX_DESC* list, int32_t count);

// "CREATE INDEX <index> ON <table>(<columns>) <config>": 0; -63 when it exists; -51.
int db_table_create_index_by_config_string(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* const* columns,
                                           int32_t count, const VYRWCHAR* index, const VYRWCHAR* config);

}  // namespace vyr::ora
