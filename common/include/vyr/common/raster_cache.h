// The connection's raster-column cache: copies of raster-column records with their
// coordinate references, valid while the server's raster-column stamp is unchanged.
#pragma once

#include <cstdint>
#include "vyr/types.h"
#include "vyr/raster_column_record.h"
#include "vyr/common/state.h"

struct RASTERCOLUMN_CACHE_ENTRY;

#define RASTERCOLUMN_TEXT_BYTES 1024

int64_t db_rastercolumn_get_TLM(DB_INSTANCE* instance);
RASTERCOLUMN_CACHE_ENTRY* db_get_rastercolumn_cache_handle(DB_INSTANCE* instance);
RASTERCOLUMN_CACHE_ENTRY* db_get_rastercolumn_cache_free_handle(DB_INSTANCE* instance);
const QO_RASTERCOLUMN* db_rastercolumn_cache_entry_record(const RASTERCOLUMN_CACHE_ENTRY* entry);
const RASTERCOLUMN_CACHE_ENTRY* db_rastercolumn_cache_entry_next(const RASTERCOLUMN_CACHE_ENTRY* entry);

// 0, or -12. A definition text that does not fit the entry's 1,024 bytes is not cached.
int db_rastercolumn_cache_add(DB_INSTANCE* instance, const QO_RASTERCOLUMN* record, int64_t stamp);
// 0 with the caller's record filled, or -1 (not cached or stale); *stamp is the current one.
int db_rastercolumn_cache_find(DB_INSTANCE* instance, int32_t rastercolumn_id, const VYRWCHAR* database,
                               const VYRWCHAR* owner, const VYRWCHAR* table, const VYRWCHAR* column,
                               QO_RASTERCOLUMN* out, int64_t* stamp);
void db_rastercolumn_cache_remove(DB_INSTANCE* instance, const QO_RASTERCOLUMN* record,
                                  int32_t rastercolumn_id);
void db_rastercolumn_cache_free(DB_INSTANCE* instance);
