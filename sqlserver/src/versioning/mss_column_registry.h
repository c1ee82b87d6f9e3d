// The column registry of registered tables (vyr/cli/registry/column_registry.h) over SQL
// Server's names, procedures and describe.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/mss_instance.h"
#include "vyr/cli/registry/column_registry.h"

namespace vyr::sqlserver {

using MssColumnRow = vyr::cli::ColumnRow;

const vyr::cli::ColumnRegistryPolicy& db_column_registry_policy();

// The rows of [[database.]owner.]table.
int db_column_registry_read(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<MssColumnRow>* rows);
// Layer id of a SHAPE row, raster-column id of a RASTER row, with their flags and an
// empty description taken from them; 0 for other types.
int S_column_set_object_id(DB_INSTANCE* inst, MssColumnRow* row);

}  // namespace vyr::sqlserver
