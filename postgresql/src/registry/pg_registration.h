// Reads of the table registry: one registration by id or by name, and the scans over
// all registrations, over a set of ids, and over those modified in part of a lineage.
// Everything runs on the bookkeeping connection; names and ids are bound, never pasted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "connection/pg_instance.h"
#include "vyr/backend_api.h"
#include "vyr/reginfo.h"

typedef struct MUB_BITMAP MUB_BITMAP;

namespace vyr::pg {

// -220 when there is no such registration (or the instance has no system tables).
int db_registry_get_by_id(DB_INSTANCE* inst, int32_t registration_id, DB_REGINFO* out);
// [database.][owner.]table; the current user is the default owner. Keyset tables are
// never registered (-220 without a query).
// With columns_too the column registry's rows of the table come in the same round trip,
// for the read of them that follows (db_column_registry_ahead), and so does the row of
// the state the connection read last, for a versioned read's set-up (db_state_row_ahead).
int db_registry_get_by_name(DB_INSTANCE* inst, const VYRWCHAR* name, DB_REGINFO* out, bool columns_too = false);

// Scans: start 1 opens and answers the first record, 0 the next; -4 after the last
// (the scan is then closed), -14 for a next without an open scan. A bitmap bit b
// stands for registration b + 1; no bitmap scans every visible registration, an empty
// one answers -4 at once.
int S_registration_scan_by_bitmap(DB_INSTANCE* inst, int32_t start, const MUB_BITMAP* bitmap, DB_REGINFO* out);
// The same over an id list (none: every visible registration); a start with an empty
// list answers -4.
int S_registration_scan(DB_INSTANCE* inst, int32_t start, int32_t id_count, const int32_t* ids, DB_REGINFO* out);
// Registrations with modified-table rows in states low <= id < high of the lineage,
// by registration id.
int S_registration_scan_modified(DB_INSTANCE* inst, int32_t start, int64_t low, int64_t high, int64_t lineage,
                                 DB_REGINFO* out);
// Fills the column registry from every registered table as the DBMS describes it;
// the first failure stops the fill and is returned (-20 a shape column without its
// layer, -226 a raster column without its catalogue row).
int db_column_registry_fill(DB_INSTANCE* inst);
// Calls `each` with the quoted name of every registered table (views skipped) and of
// its adds, deletes, raster and XML side tables; the first failure other than -37
// (a table that is not there) ends the run and is returned.
int db_registered_tables_each(DB_INSTANCE* inst, const std::function<int(const std::string&)>& each);
// Frees the instance's scan states (instance close).
void db_registration_scans_free(DB_INSTANCE* inst);

}  // namespace vyr::pg
