// The release table of a DB2 stream's parts: the operation that makes a part (a query's
// fetch buffers, a versioned edit, a raster stream, ...) registers how it is released,
// and the stream's close calls each registered release in the table's order, so that a
// new part plugs in without a change to the close.
#pragma once

#include <cstdint>

#include "connection/db2_instance.h"

namespace vyr::db2 {

// Releases the part (the stream's parts[] slot and what it owns) as the close's flags say:
// with release_all nothing of it stays.
using Db2PartRelease = void (*)(DB_STREAM* stream, int32_t release_filters, int32_t release_all);

// Sets the part's release; answers the one it replaces (null: none).
Db2PartRelease db_stream_part_release_set(Db2StreamPart part, Db2PartRelease release);

// At namespace scope in the file of the part's maker.
struct Db2StreamPartRegistration {
  Db2StreamPartRegistration(Db2StreamPart part, Db2PartRelease release) { db_stream_part_release_set(part, release); }
};

// Runs the release of one part, when it has one.
void db_stream_part_release(DB_STREAM* stream, Db2StreamPart part, int32_t release_filters, int32_t release_all);

}  // namespace vyr::db2
