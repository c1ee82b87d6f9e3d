// The connection's pools of array buffer sets: a stream takes one set of each kind it
// needs for the length of its query and gives it back; a set made for one stream serves
// the next. The attribute buffer (ATTRBUFSIZE bytes) holds the fetched rows of a query's
// attribute columns, as many rows a fetch as fit.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/ora_instance.h"
#include "stream/ora_cursor_cache.h"

namespace vyr::ora {

// Takes entries of the kinds given as bits (kPool*) for the stream; 0 or -12.
int32_t db_cache_get_array_buffers(DB_STREAM* stream, int32_t kinds);
// Marks the sets the stream already holds in use again, taking those it lacks.
int32_t db_cache_attach_array_buffers(DB_STREAM* stream, int32_t kinds);
// Gives back the stream's feature and spatial-index sets.
void db_cache_release_array_buffers(DB_STREAM* stream);
// Gives back the stream's attribute set (at the end of an array fetch).
void db_cache_release_attr_buffer(DB_STREAM* stream);

// The heads of the pools, built for this stream when they are still empty.
int32_t db_cache_init_attr_buffer_pool(DB_INSTANCE* inst, DB_STREAM* stream);
int32_t db_cache_init_feature_array_pools(DB_INSTANCE* inst, DB_STREAM* stream);
// A cached node's sets given back to the stream that reuses it: a set another stream
// holds is replaced by a new one, which the node keeps from then on (and its defines are
// to be re-pointed).
int32_t db_cache_attach_node_buffers(DB_STREAM* stream, DB_SPATIAL_CURSOR* node);

// One fetched column as the attribute layout sees it.
struct OraDefineColumn {
  int32_t oracle_type = 0;
  int32_t size = 0;  // bytes; a string's is doubled for UTF-16 by the layout
};

// The attribute layout of a query's columns: string sizes doubled in place, the row
// size (every column but LONG, LOB and object columns, each rounded up to 8 bytes), and
// the rows a fetch moves: the attribute buffer over the row size, at most the stream's
// array size (1 for an empty row). -459, logged with its remedy, when one row does not
// fit the buffer. The rows per fetch go to the stream.
int32_t db_cache_attr_layout(DB_STREAM* stream, std::vector<OraDefineColumn>* columns, int32_t* row_size);

}  // namespace vyr::ora
