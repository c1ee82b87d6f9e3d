// The column registry of registered tables: one row per column with the engine's
// client type, size, digits, flags and the id of the object it refers to (a layer or a
// raster column). Writers check the database and the owner-or-admin rule before they
// call the installed functions; reads and the synchronisation with the DBMS's own
// description of the table run on the bookkeeping connection.
#pragma once

#include <cstdint>
#include <vector>

#include "statement/pg_cursor.h"
#include "connection/pg_instance.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/reginfo.h"

namespace vyr::pg {

// A registry row with the id of the object it refers to, which the exchanged record
// does not carry.
struct PgColumnEntry {
  DB_COLUMN_REGINFO c;
  int32_t object_id;
};

// Parameter types of a row's ten values, in the order the writers take them.
extern const PgParamDef kColumnRegistryParams[10];
// Binds a row by the NULL rules of its client type (an XML size is kept only by the
// function-based insert); -55 for type 99.
int db_column_registry_bind(DB_INSTANCE* inst, DBCursor& cur, const PgColumnEntry& e, bool function_insert);
// One row through the installed update (bookkeeping connection) or delete (primary
// connection), committed on success; no rights checks of their own.
int db_column_registry_update_row(DB_INSTANCE* inst, const PgColumnEntry& e);
int db_column_registry_delete_row(DB_INSTANCE* inst, const DB_COLUMN_REGINFO& c);

// Inserts through the installed function on the bookkeeping connection and commits it;
// with check set the database must be the current one (-162) and the caller the
// owner or the admin (-25). Every table must be registered (-220). A failure rolls
// the connection back, so no row of the call stays.
int db_column_registry_insert_rows(DB_INSTANCE* inst, const PgColumnEntry* entries, int32_t count, int check);
// Layer id of a SHAPE entry, raster column id of a RASTER entry (flags and an empty
// description taken from them); 0 for other types.
int db_column_registry_set_object_id(DB_INSTANCE* inst, DB_COLUMN_REGINFO* entry, int32_t* object_id);
// The rows of [[database.]owner.]table, in no particular order.
int db_column_registry_read(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<PgColumnEntry>* out);
// The read above of `table` as the statement to send in a registration read's round
// trip (DBCursor::alsoWithExecution): its answer serves the next read of the same rows
// once, while nothing went on the secondary since the registration read
// (db_column_registry_ahead_mark). False, nothing asked for, where it cannot be made.
bool db_column_registry_ahead(DB_INSTANCE* inst, const VYRWCHAR* table, DBCursor* registration_read);
void db_column_registry_ahead_mark(DB_INSTANCE* inst);
void db_column_registry_ahead_drop(DB_INSTANCE* inst);
// Brings the rows in line with the DBMS's description of the table: changed entries
// are updated, new columns inserted, rows of vanished columns deleted. `column`, when
// given, names a column whose client type wins. Hands out the description (malloc'd).
// Without write the entries are brought in line in memory only (as a read of the rows
// would give them back) and nothing is written: a reader who may not write the registry
// still gets the table's columns.
int db_column_registry_sync(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column,
                            const VYRWCHAR* table, std::vector<PgColumnEntry>* entries, int32_t* changed,
                            int16_t* def_count, DB_COLUMN_DEF** defs, bool write = true);
// The table's rows read and brought in line with it, written (the description dropped).
int db_column_registry_sync_table(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* column,
                                  const VYRWCHAR* table);
// 1 when the table has no rows or does not exist, else 0.
int db_table_is_empty(DB_INSTANCE* inst, const VYRWCHAR* table);

}  // namespace vyr::pg
