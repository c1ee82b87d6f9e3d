// The shapes of a shape-only query on a binary layer read straight from its feature
// table f<n>, many rows a round trip, each row through the stream's row step.
#pragma once

#include <cstdint>

#include "connection/mss_stream.h"
#include "vyr/cli/stream/stream_life.h"

namespace vyr::sqlserver {

// Builds and prepares the feature-table statement.
int db_array_prepare(DB_STREAM* stream);
// The next accepted shape into the stream's shape record; the first value buffer gets
// its feature id. 0, -4 at the end, or an error.
int db_array_fetch(DB_STREAM* stream, void** values, int16_t* indicators, int32_t* filter_results);
// At execution and at the stream's close (vyr/cli/stream/stream_life.h).
using vyr::cli::db_array_close;
using vyr::cli::db_array_reset;
// The row step of a fetched feature-table row (fid, numofpts, entity, points and, for
// annotation layers, anno_text from column `first` on) into the stream's shape record:
// 0 accepted, -1 passed over, else an error.
int db_array_read_row(DB_STREAM* stream, int16_t first, int32_t* filter_results);

}  // namespace vyr::sqlserver
