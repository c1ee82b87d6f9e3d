// DB2 writes the SRID behind the shape's transfer form: its byte order ('0' big or '1'
// little endian) two bytes after it, the integer from the byte after that.
#include "stream/db2_fetched_shape.h"

#include "vyr/cli/stream/shape_transfer.h"
#include "vyr/errors.h"
#include "vyr/shape/shape.h"

namespace vyr::db2 {

int db_fetched_shape_parse(const unsigned char* bytes, size_t length, bool, bool read_srid, COMPRESSED_FEATURE* shape,
                           int32_t* srid) {
  *srid = -1;
  size_t used = 0;
  if (int rc = vyr::cli::db_shape_parameter_decode(bytes, length, shape, &used)) return rc;
  if (!read_srid) return 0;
  if (length < used + 3) return QO_INVALID_SHAPE;
  const unsigned char order = bytes[used + 2];
  if (order != '0' && order != '1') return QO_INVALID_SHAPE;
  const uint8_t* at = bytes + used + 3;
  if (KxGetInteger(&at, bytes + length, order == '1' ? 1 : 0, 1, srid) != 0) return QO_INVALID_SHAPE;
  return 0;
}

}  // namespace vyr::db2
