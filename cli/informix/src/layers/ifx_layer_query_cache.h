// The layers of a query's tables read into the layer cache for its stream.
#pragma once

#include <cstdint>

#include "connection/ifx_instance.h"
#include "vyr/common/layer_cache.h"

namespace vyr::informix {

// Runs the layer cache's load text `sql` (its markers the requests' kinds, block after
// block) and caches each layer that a select item names, else, while none matched, the
// one whose spatial column a query table names; -133 when more than one matched. Without
// the engine's tables the query's tables are read as tables (-83).
int db_layers_read_for_query(DB_INSTANCE* inst, DB_STREAM* stream, const LAYER_QUERY_PARAMS* requests,
                             int32_t column_count, const VYRWCHAR* const* columns, int32_t table_count,
                             const VYRWCHAR* const* tables, const VYRWCHAR* sql, int32_t request_count);

}  // namespace vyr::informix
