// Steps of converting a table's storage that survive an interruption: the migration mark
// on its registration, whether a marked conversion may resume, and column renames in the
// column registry.
#pragma once

#include <cstdint>

#include "connection/pg_instance.h"

struct DB_COLUMN_REGINFO;
struct _QO_RasterColumnRecord;

namespace vyr::pg {

// Registration flag: the table's storage is being converted.
#define PG_REG_MIGRATING 0x200000

// 1 when the table carries the mark and no other session holds it, else 0.
int db_registration_migration_resumable(DB_INSTANCE* inst, const VYRWCHAR* table);
// Without flip sets the mark; with flip turns it over (off after a finished conversion).
int db_registration_set_migration_mark(DB_INSTANCE* inst, const VYRWCHAR* table, int32_t flip);
// Renames the entry's column in the column registry and commits.
int db_update_column_registry(DB_INSTANCE* inst, const DB_COLUMN_REGINFO* entry, const VYRWCHAR* new_column);
// Writes every raster's bands, read from the column's band table, as the ST_Raster value
// of new_column in the rows of table that hold the raster; commits every 1,001 updates
// and at the end. 0 also when there is no band row.
int db_raster_migrate_band_metadata(DB_INSTANCE* inst, const _QO_RasterColumnRecord* column, const VYRWCHAR* table,
                                    const VYRWCHAR* new_column);

// The conversion of a raster column of block tables to ST_Raster storage, one table at a
// time, under the table's exclusive lock and with the migration mark set while it runs.
int db_raster_migrate_column(DB_INSTANCE* inst, _QO_RasterColumnRecord* column, const VYRWCHAR* keyword);
// Takes back an interrupted conversion whose record still names block-table storage.
int db_raster_migrate_undo(DB_INSTANCE* inst, const _QO_RasterColumnRecord* column);
// Completes an interrupted conversion whose record already names ST_Raster storage.
int db_raster_migrate_finish(DB_INSTANCE* inst, _QO_RasterColumnRecord* column, const VYRWCHAR* keyword);

}  // namespace vyr::pg
