// The PostgreSQL side of the common layer cache: layer rows read into QO_LAYER records
// (from the layers table, or discovered in the catalogue when the engine's tables are
// absent), the layers of a query's tables and the layer listing with its privileges.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"
#include "statement/pg_warm.h"
#include "vyr/common/layer_cache.h"

struct QO_LAYER;
struct DB_REGINFO;

namespace vyr::pg {

class DBCursor;

// Privileges of a discovered PostGIS column whose shape type cannot be read: every
// shape kind, multipart, and the 0x20000 and 0x80 bits.
#define PG_DISCOVERED_ANY_SHAPE 393375
// Bits every discovered column carries besides its shape kinds.
#define PG_DISCOVERED_BASE 0x20081

// The current row of a layer query into the row buffer `layer` (the layers-table layout
// when the engine's tables are present, the six discovery columns otherwise). The
// buffer's coordinate references are made when the instance does not own them.
int db_layer_read_row(DB_INSTANCE* inst, DBCursor* cur, QO_LAYER* layer);

// The layers-table row that the layer cache's look-up of `table` by its name alone
// would read, as a statement to send ahead on the primary (pg_warm.h); its answer
// serves that look-up's read once (db_layer_get_info). False, nothing asked for, when
// the look-up would read nothing (the cache holds the table) or cannot be made.
bool db_layer_row_ahead(DB_INSTANCE* inst, const VYRWCHAR* table, PgWarmStatement* out);
// The secondary's read sent beside it is in: a statement on the secondary after this one
// may change what the row says (its spatial reference), and the answer no longer serves.
void db_layer_row_ahead_mark(DB_INSTANCE* inst);
void db_layer_row_ahead_drop(DB_INSTANCE* inst);

// The first row of a layer query (the given text with the engine's tables, the
// discovery query otherwise). copy 0: the values go into *layer, which keeps its own
// coordinate references; otherwise the row is stored in the cache (store_mode as
// db_layer_cache_store) and *layer becomes the cached record. -20 without a row.
int db_layer_get_info(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer,
                      LAYER_QUERY_PARAMS* filter, int32_t store_mode, int32_t copy);

// Runs the SELECT of a query's layers (filter block b binds the markers of its kinds,
// in text order) and adds the rows the query names to the cache for the stream.
int _db_construct_layers_cache(DB_INSTANCE* inst, DB_STREAM* stream, LAYER_QUERY_PARAMS* filters,
                               int32_t column_count, const VYRWCHAR* const* columns, int32_t table_count,
                               const VYRWCHAR* const* tables, const VYRWCHAR* sql, int32_t filter_count);
// The rows of the executed query: each one that a select-list entry names becomes the
// stream's layer; -133 when more than one does.
int S_construct_layers_cache(DB_INSTANCE* inst, DB_STREAM* stream, DBCursor* cur, int32_t column_count,
                             const VYRWCHAR* const* columns, int32_t table_count, const VYRWCHAR* const* tables);

// The layer listing: a text starts it, null continues. -4 after the last layer, -25 for
// a layer the user may not see (the listing goes on with the next call).
int db_layer_next(DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* layer);
// Frees an open listing (at close, or when a caller stops early).
void db_layer_listing_free(DB_INSTANCE* inst);


// The owner of a stream's unqualified names.
std::u16string db_stream_get_user(DB_STREAM* stream);

}  // namespace vyr::pg
