#pragma once

#include <cstddef>
#include <cstdint>

#include "vyr/shape/feature.h"

namespace vyr::db2 {

// A fetched shape value into the shape record. A query stream's shapes (no registered
// layer) carry their SRID with them; *srid receives it when read_srid is set, else -1.
int db_fetched_shape_parse(const unsigned char* bytes, size_t length, bool query_stream, bool read_srid,
                           COMPRESSED_FEATURE* shape, int32_t* srid);

}  // namespace vyr::db2
