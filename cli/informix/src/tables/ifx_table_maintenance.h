// The changes of an existing table the table exports and the metadata copy share.
#pragma once

#include "connection/ifx_instance.h"

namespace vyr::informix {

// Removes the table's geometry_columns rows (owner from the name, else the connected
// user) and commits.
int db_geocol_delete_table(DB_INSTANCE* inst, const VYRWCHAR* table);
// DROP TABLE; where the engine's tables are, a registered table's archive lock table,
// id table and id routines go too, and the first failure is the answer.
int db_table_drop(DB_INSTANCE* inst, const VYRWCHAR* table);
// RENAME TABLE within the owner, the geometry_columns row following it.
int db_table_rename(DB_INSTANCE* inst, const VYRWCHAR* from, const VYRWCHAR* to);

// The CHECK constraints of `source` added to `target`, each constraint's pieces joined
// in their order; -51 for a failing statement or read, 0 without constraints.
int db_table_copy_check_constraints(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target);

// The column defaults of `source` given to the same columns of `target` (serial, row and
// collection columns passed over); -51 for any failure.
int db_table_copy_column_defaults(DB_INSTANCE* inst, const VYRWCHAR* source, const VYRWCHAR* target);

}  // namespace vyr::informix
