// A raster's tiles as a client queries them on a query stream of the server, for the beds' road cases.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <vyr/backend/stream_query.h>
#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/chan/xml_archive_codecs.h>
#include <vyr/errors.h>
#include <vyr/raster_records.h>
#include <vyr/request_codes.h>

#include "server_e2e_fixture.h"

namespace {

struct RasterTile {
  int32_t band, level, row, col;
  std::string bytes;
};

// Requests 149 and 147 on a query stream: the tiles of raster_id the constraint gives,
// and the code the last buffer carried.
inline int32_t query_tiles(Client& c, int32_t stream, int32_t raster_id, QO_RASTERCONSTRAINT constraint,
                           std::vector<RasterTile>* out) {
  VYR_CHANNEL* ch = c.channel();
  if (CH_write_command(ch, SVR_REQ_STREAM_RASTER_QUERY) || CH_write_long(ch, stream) || CH_write_long(ch, raster_id) ||
      CH_write_raster_constraint(ch, &constraint) || CH_write_long(ch, 0) || CH_write_long(ch, 0) ||
      CH_write_long(ch, 65536) || CH_flush(ch))
    return QO_NET_FAILURE;
  int32_t code = 0;
  if (CH_read_long(ch, &code)) return QO_NET_FAILURE;
  if (code) return code;
  for (int guard = 0; guard < 100; ++guard) {
    if (CH_write_command(ch, SVR_REQ_STREAM_RASTER_FETCH) || CH_write_long(ch, stream) || CH_flush(ch))
      return QO_NET_FAILURE;
    int32_t error = 0, last = 0, count = 0;
    if (CH_read_long(ch, &error) || CH_read_long(ch, &last) || CH_read_long(ch, &count)) return QO_NET_FAILURE;
    for (int32_t i = 0; i < count; ++i) {
      RasterTile t{};
      int32_t length = 0;
      if (CH_read_long(ch, &t.band) || CH_read_long(ch, &t.level) || CH_read_long(ch, &t.row) ||
          CH_read_long(ch, &t.col) || CH_read_long(ch, &length))
        return QO_NET_FAILURE;
      std::vector<unsigned char> bytes(size_t(length > 0 ? length : 0));
      DB_BLOB_VALUE v{};
      v.data = bytes.data();
      v.capacity = length;
      if (length > 0 && MUB_read_direct_blob(ch, length, 0, nullptr, &v) != 0) return QO_NET_FAILURE;
      t.bytes.assign(bytes.begin(), bytes.end());
      out->push_back(std::move(t));
    }
    if (last) return error;
  }
  return QO_FAILURE;
}

}  // namespace
