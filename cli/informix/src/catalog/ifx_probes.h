// Probes every check of the engine's tables runs: a column list prepared against a table,
// and an index looked up in the catalogue.
#pragma once

#include <string_view>

#include "connection/ifx_instance.h"

namespace vyr::informix {

// "SELECT <columns> FROM <table>" prepared, never run: 0; -37 for a missing table, -38
// for a missing column, -51 for anything else. The instance's extended error is cleared
// first and left clear.
int db_check_table_columns(DB_INSTANCE* inst, std::u16string_view columns, std::u16string_view table);

// The index of a table in the catalogue, names bound, on the secondary connection: 0,
// -64 when there is none, -51 for a driver failure (the extended error; the secondary
// rolled back).
int db_index_exists(DB_INSTANCE* inst, std::u16string_view table, std::u16string_view index);

}  // namespace vyr::informix
