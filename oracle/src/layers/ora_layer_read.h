// Layer rows of the admin schema's LAYERS table joined with their spatial references,
// read into QO_LAYER records for the common layer cache: one layer, the layers of a
// query's tables, every layer at once, and the layer listing with the user's privileges.
// Without the engine's tables Oracle's catalogue of spatial columns gives pseudo layers.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "statement/ora_cursor.h"
#include "vyr/common/layer_cache.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

// Eflags of a catalogue column: every shape kind, the storage added.
constexpr int32_t kPseudoLayerEflags = 0x6009F;
// The empty range of an axis without values.
constexpr double kEmptyRangeMin = 9.999e35;
constexpr double kEmptyRangeMax = -9.999e35;

// One layer for the cache (caching) or into *layer, whose coordinate references it
// keeps; -20 without a row (and for any read by id without the engine's tables), -51
// with the DBMS error set on the stream or the instance.
int db_layer_get_info(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer,
                      LAYER_QUERY_PARAMS* params, int32_t store_mode, bool caching);
// The layers of a query's tables, added to the cache for the stream where a column
// names them (else where a table name is a layer's spatial column); -133 when more than
// one matches, -409 for a lost connection, -51.
int _db_construct_layers_cache(DB_INSTANCE* inst, DB_STREAM* stream, LAYER_QUERY_PARAMS* params, int32_t column_count,
                               const VYRWCHAR* const* columns, int32_t table_count, const VYRWCHAR* const* tables,
                               const VYRWCHAR* sql, int32_t bound_tables);
// Every layer the user may read into the cache; the cache then holds the whole schema.
int db_cache_all_layers(DB_INSTANCE* inst);
// The cursor's current row as a batch row into the record (references made when it has
// none): a negative tolerance 0, a secondary reference with the primary's text.
int db_layer_read_cursor_row(DB_INSTANCE* inst, OraCursor& cursor, QO_LAYER* layer);
// A reference's values and text into another, which keeps its own text buffer.
int db_layer_copy_coordref(const KxCoordRef* src, KxCoordRef* dst);
// The listing: a text opens it and reads every layer with its privileges, null goes on;
// 0 a layer, -25 a layer the user may not read (copied all the same), -4 at the end.
int db_layer_next(DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* out);
// The privilege bits of every row of the open listing, from one query.
int db_listing_set_privileges(DB_INSTANCE* inst);
// The user's privilege bits on a table as the layer cache asks them: while a listing
// holds rows they answer (F<id> is the feature table of layer id), else the grants.
int db_layer_table_privileges(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, int32_t* bits);
// Frees the listing and its rows.
void db_layer_list_free(DB_INSTANCE* inst);

}  // namespace vyr::ora
