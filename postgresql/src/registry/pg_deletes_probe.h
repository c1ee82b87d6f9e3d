// The probe that tells a versioned read's plan whether a deletes table has rows the
// planner knows nothing of, run alone or sent ahead with the table's columns.
#pragma once

#include "connection/pg_instance.h"
#include "vyr/backend/registration.h"

namespace vyr::pg {

struct PgWarmStatement;

// Whether the deletes table (a name as the generators write it) has rows the planner
// knows nothing of: never analysed, or last seen empty. Until autovacuum comes by, a
// read planned on such a table joins every row read with every row deleted.
// An answer asked for ahead (db_deletes_probe_ahead) serves instead of the statement.
int db_deletes_need_probe(DB_INSTANCE* inst, const VYRWCHAR* deletes_table, bool* probe);
// The probe of the deletes table of `table` (named as a query names it; `reg` its
// registration) as a statement to send ahead with the table's columns
// (db_table_columns_send_ahead); its answer serves the next probe of that deletes table
// in the primary's same transaction. False when the name cannot be made.
bool db_deletes_probe_ahead(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO& reg, PgWarmStatement* out);

}  // namespace vyr::pg
