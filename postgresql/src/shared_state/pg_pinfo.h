// Process rows of the connections, connection ids and the table and lineage change
// stamps, read and written on the bookkeeping connection. Writes go through the
// installed functions; reads are plain selects.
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

// Registers this session's bookkeeping backend under vyr_id (an existing row of the
// id is replaced when the caller may). Flags are sent as 'Y'/'N'.
int DBS_pinfo_insert(DB_INSTANCE* inst, int32_t vyr_id, int32_t server_id, int32_t direct_connect,
                     const char* sysname, const char* nodename, int32_t xdr);
int DBS_pinfo_delete(DB_INSTANCE* inst, int32_t vyr_id);
int DBS_pinfo_update(DB_INSTANCE* inst, const SM_PINFO* info);
// -97 when there is no such row.
int DBS_pinfo_get_by_id(DB_INSTANCE* inst, int32_t vyr_id, SM_PINFO* info);
int DBS_pinfo_get_by_server(DB_INSTANCE* inst, int32_t server_id, SM_PINFO* info);
// A new connection id (kind 12 of the object ids), or a negative code.
int DBS_vyr_id_get(DB_INSTANCE* inst);

// The five table stamps (seconds since 1970): layers, table registry, XML columns,
// raster columns, archives. -37 when the stamps table is empty.
int DBS_tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[5]);
// Moves the stamp of one of the engine's tables ("vyr.<table>") forward: *when in, the
// stamp stored out (at least a second after the previous one). -37 for other tables.
int DBS_table_touch(DB_INSTANCE* inst, const VYRWCHAR* table, int64_t* when);
// The same for one of the five stamps by its index (layers, table registry, XML columns,
// raster columns, archives); -66 for another index.
int db_stamp_touch(DB_INSTANCE* inst, int32_t which, int64_t* when);
// Stamps the historical archives with the DBMS's current time and answers the stamp
// stored (seconds since 1970): the moment an archived table's open history closes.
int db_historical_archives_touch(DB_INSTANCE* inst, int64_t* when);
// Stamp of a lineage (1 when it has none) and of the whole tree (lineage -1; 0 when none).
int DBS_lineage_time_last_modified_get(DB_INSTANCE* inst, int64_t lineage, int64_t* stamp, int64_t* tree_stamp);
int DBS_lineage_time_last_modified_set(DB_INSTANCE* inst, int64_t lineage, int64_t when);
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
