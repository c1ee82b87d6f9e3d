// The grid index rows s<n> that go with the feature rows a stream writes: what the
// feature-row code asks of the layer's grid index.
#pragma once

#include <cstdint>

#include "connection/mss_stream.h"
#include "vyr/shape/shape.h"

namespace vyr::sqlserver {

// Prepares the stream's index insert.
int db_feature_index_prepare_insert(DB_STREAM* stream);
// Prepares the index delete of n ids.
int db_feature_index_prepare_delete(DB_STREAM* stream, int32_t n);
// Writes and executes the index rows of one feature (its id, envelope and shape).
int db_feature_index_write(DB_STREAM* stream, const COMPRESSED_FEATURE* feature);
// Deletes the index rows of n features.
int db_feature_index_delete(DB_STREAM* stream, int32_t n, const int64_t* ids);

}  // namespace vyr::sqlserver
