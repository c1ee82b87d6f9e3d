#include "stream/ifx_stream_raster_find.h"

#include <atomic>

namespace vyr::informix {

namespace {

std::atomic<RasterColumnFind>& finder() {
  static std::atomic<RasterColumnFind> f{nullptr};
  return f;
}

}  // namespace

RasterColumnFind db_stream_raster_find_set(RasterColumnFind find) { return finder().exchange(find); }

int db_stream_raster_find(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                          int32_t table_count, const VYRWCHAR* const* tables, int32_t required) {
  RasterColumnFind find = finder().load();
  return find ? find(stream, column_count, columns, table_count, tables, required) : 0;
}

}  // namespace vyr::informix
