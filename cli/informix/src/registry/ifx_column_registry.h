// The column registry on Informix: the CLI family's column registry with Informix's
// routines and names, and a column's rows renamed through the engine's routine.
#pragma once

#include "connection/ifx_instance.h"
#include "vyr/cli/registry/column_registry.h"
#include "vyr/cli/registry/registered_columns.h"

namespace vyr::informix {

const vyr::cli::ColumnRegistryPolicy& column_registry_policy();
// The same rows written inside the caller's unit of work: nothing committed or rolled
// back, the caller's end decides for every row of the call.
const vyr::cli::ColumnRegistryPolicy& column_registry_unit_policy();
// A registered table's adds and history tables, its registry rows and name rule.
const vyr::cli::RegisteredColumnPolicy& registered_column_policy();
// The registry row of database.owner.table.column takes the new column name; the
// caller's transaction carries it. -51 with the extended error when the routine fails
// or answers a code.
int S_column_registry_def_rename(DB_INSTANCE* inst, const VYRWCHAR* database, const VYRWCHAR* owner,
                                 const VYRWCHAR* table, const VYRWCHAR* column, const VYRWCHAR* new_column);

}  // namespace vyr::informix
