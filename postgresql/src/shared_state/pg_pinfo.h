// Process rows of the connections, connection ids and the table and lineage change
// stamps, read and written on the bookkeeping connection. Writes go through the
// installed functions; reads are plain selects. The store's calls on them
// (pg_shared_tables_store.h) are in pg_pinfo.cpp; here what other code uses besides.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"

struct SmOpeningReads;

namespace vyr::pg {

class DBCursor;

// The sixteen columns of a process row, in the order db_pinfo_from_row reads them.
extern const char* const kPinfoSelectColumns;
// Fills the record from the cursor's current row; 0.
int db_pinfo_from_row(DBCursor& cur, SM_PINFO* info);

// Moves the stamp of one of the engine's tables ("vyr.<table>") forward: *when in, the
// stamp stored out (at least a second after the previous one). -37 for other tables.
int db_table_touch(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* when);
// The same for one of the five stamps by its index (layers, table registry, XML columns,
// raster columns, archives); -66 for another index.
int db_stamp_touch(DB_INSTANCE* inst, int32_t which, int64_t* when);
// Stamps the historical archives with the DBMS's current time and answers the stamp
// stored (seconds since 1970): the moment an archived table's open history closes.
int db_historical_archives_touch(DB_INSTANCE* inst, int64_t* when);
// The state id of the admin's DEFAULT version, one row.
std::string db_default_state_sql(DB_INSTANCE* inst);

// The table stamps, the tree stamp and DEFAULT's state in one statement, which the open
// sends while the login goes on (warming the primary): db_opening_reads_keep keeps its
// rows in the instance, db_opening_reads_take hands them over once (-4 when there are
// none, or they were taken).
std::string db_opening_reads_sql(DB_INSTANCE* inst);
void db_opening_reads_keep(DB_INSTANCE* inst, const PGresult* rows);
int db_opening_reads_take(DB_INSTANCE* inst, SmOpeningReads* out);

}  // namespace vyr::pg
