// Upkeep of a table and the tables the engine keeps for it: DBMS statistics (ANALYZE,
// VACUUM), index rebuilds (REINDEX) and global-id (UUID) fills.
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"

struct DB_REGINFO;
struct QO_LAYER;

namespace vyr::pg {

// Statistics object bits; 246 asks for all and passes over missing objects.
#define PG_STATS_ADDS 0x2
#define PG_STATS_DELETES 0x4
#define PG_STATS_LAYER 0x10
#define PG_STATS_TABLE 0x20
#define PG_STATS_RASTER 0x40
#define PG_STATS_XML 0x80
#define PG_STATS_ALL 246

// ANALYZE of one table (of the key columns of an index when one is named), after the
// prefix "VACUUM" or "VACUUM FULL" when one is given. VACUUM cannot run inside a user
// transaction: -68 there.
int db_table_analyze_schema_object(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                                   const char* prefix, int verbose);
int db_table_update_stats(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index, int32_t flags,
                          int verbose, const char* prefix = nullptr);
int db_table_analyze_all(DB_INSTANCE* inst, const VYRWCHAR* table, const char* prefix, int32_t mask, int verbose);
// Sets the view flag 0x80 of the registration when its table is a view.
int db_registration_check_view(DB_INSTANCE* inst, DB_REGINFO* registration);

// Index rebuilds: 0, or -1 after printing, with the failing code in the extended error.
int S_rebuild_index_table(DB_INSTANCE* inst, const VYRWCHAR* table);
int S_rebuild_index_spatial(DB_INSTANCE* inst, const DB_REGINFO* registration, const QO_LAYER* layer, int32_t flags);
int S_rebuild_index_adds_deletes(DB_INSTANCE* inst, const DB_REGINFO* registration);
int S_rebuild_index_xml(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t flags);
int S_rebuild_index_history(DB_INSTANCE* inst, const DB_REGINFO* registration);
int S_rebuild_index_raster(DB_INSTANCE* inst, const DB_REGINFO* registration, int32_t flags);

// UUID fill kinds.
#define PG_UUID_BUSINESS 0
#define PG_UUID_ADDS 1
#define PG_UUID_HISTORY 3
// A new UUID into every row of the kind's table that has none to copy; -13 without a
// generator.
int db_table_populate_uuid_rows(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column,
                                int32_t kind);
// The business table's UUIDs copied to the adds (kind 1) or history (kind 3) rows of the
// same row id.
int db_table_copy_uuid_values(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* column,
                              int32_t kind);

}  // namespace vyr::pg
