// DB2 for z/OS puts a header in front of a query stream's shapes: its kind at byte 4
// (1: the shape from byte 112; 2: from the offset held in byte 5) and the SRID as a
// big-endian integer at byte 8. A layer stream's shape starts at byte 0. Every offset is
// checked against the bytes fetched.
#include "stream/db2_fetched_shape.h"

#include "vyr/cli/stream/shape_transfer.h"
#include "vyr/errors.h"
#include "vyr/shape/shape.h"

namespace vyr::db2 {

namespace {
constexpr size_t kKindByte = 4;
constexpr size_t kOffsetByte = 5;
constexpr size_t kSridByte = 8;
constexpr size_t kFixedShapeStart = 112;
}  // namespace

int db_fetched_shape_parse(const unsigned char* bytes, size_t length, bool query_stream, bool read_srid,
                           COMPRESSED_FEATURE* shape, int32_t* srid) {
  *srid = -1;
  if (!query_stream) return vyr::cli::db_shape_parameter_decode(bytes, length, shape, nullptr);
  if (!bytes || length <= kOffsetByte) return QO_INVALID_SHAPE;
  size_t start = 0;
  switch (bytes[kKindByte]) {
    case 1: start = kFixedShapeStart; break;
    case 2: start = bytes[kOffsetByte]; break;
    default: return QO_FUNCTION_NOT_SUPPORTED;
  }
  if (start > length) return QO_INVALID_SHAPE;
  if (read_srid) {
    if (length < kSridByte) return QO_INVALID_SHAPE;
    const uint8_t* at = bytes + kSridByte;
    if (KxGetInteger(&at, bytes + length, 0, 1, srid) != 0) return QO_INVALID_SHAPE;
  }
  return vyr::cli::db_shape_parameter_decode(bytes + start, length - start, shape, nullptr);
}

}  // namespace vyr::db2
