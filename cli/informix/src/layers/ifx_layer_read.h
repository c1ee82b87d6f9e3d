// Layer rows of the engine's tables read for the layer cache on Informix, or, in a
// database without them, layers made up from the geometry-columns rows.
#pragma once

#include <cstdint>

#include "connection/ifx_instance.h"
#include "vyr/common/layer_cache.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

// The current row's layer from column `position` on into the record (which gets its
// references where it has none).
int db_layer_fetch_row(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, QO_LAYER* layer, int16_t position);
// One layer of the request's keys: stored in the cache (*layer the cached record) or
// copied into *layer. -20 without a row (and for a layer id without the engine's
// tables), -25 without the layers table, -51 for a driver failure.
int db_layer_get_info(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer,
                      LAYER_QUERY_PARAMS* request, int32_t store_mode, bool caching);

// The layer listing: with a text opens it, then the next layer with the user's
// privileges; -4 after the last, -25 for a layer the user holds nothing on.
int db_layer_next(DB_INSTANCE* inst, const VYRWCHAR* sql, QO_LAYER* out);

}  // namespace vyr::informix
