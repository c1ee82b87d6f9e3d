// The state of a stream's tiles and the GeoRaster value it holds on to.
#include "stream/ora_tile_stream.h"

#include <new>

#include "stream/ora_stream.h"
#include "vyr/errors.h"

namespace vyr::ora {

OraTileStream* db_stream_tiles(DB_STREAM* stream) {
  if (!stream) return nullptr;
  if (!stream->tiles) stream->tiles = new (std::nothrow) OraTileStream();
  return stream->tiles;
}

int db_stream_keep_geor_value(DB_STREAM* stream, int32_t raster_id, std::u16string_view data_table) {
  OraTileStream* t = db_stream_tiles(stream);
  if (!t) return QO_OUT_OF_MEMORY;
  try {
    t->value_data_table.assign(data_table);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  t->value_raster_id = raster_id;
  t->value_column_id = stream->raster.column_id;
  return 0;
}

}  // namespace vyr::ora
