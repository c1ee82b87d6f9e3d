/*
 * Holds three replaceable function pointers and forwards the stream's raster calls to whichever is
 * set. Registration swaps a pointer atomically and each call loads it once, so the pointer tested
 * is the pointer called even if another thread replaces it meanwhile. With nothing set, the column
 * search finds no raster column, while reading a row's raster or asking for its id fails as not
 * supported.
 */
#include "stream/ifx_stream_raster_find.h"

#include <atomic>
#include <vector>

#include "vyr/backend/raster_storage.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/raster_id_answer.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

// A static inside the function is built at its first use, so a registration object constructed
// before main can store its pointer here whatever order the translation units initialise in.
std::atomic<RasterColumnFind>& finder() {
  static std::atomic<RasterColumnFind> f{nullptr};
  return f;
}

std::atomic<RasterIdQuery>& id_query() {
  static std::atomic<RasterIdQuery> q{nullptr};
  return q;
}

std::atomic<RowRasterRead>& row_read() {
  static std::atomic<RowRasterRead> r{nullptr};
  return r;
}

}  // namespace

RowRasterRead db_stream_row_raster_set(RowRasterRead read) { return row_read().exchange(read); }

int db_stream_row_raster(DB_STREAM* stream, int64_t raster_id, void* value, int16_t* indicator) {
  // NULL is written before the lookup, so a read that is not supported still leaves the caller
  // with no value.
  if (indicator) *indicator = DB_IND_NULL;
  RowRasterRead read = row_read().load();
  return read ? read(stream, raster_id, value, indicator) : int(QO_FUNCTION_NOT_SUPPORTED);
}

RasterIdQuery db_stream_raster_id_query_set(RasterIdQuery query) { return id_query().exchange(query); }

RasterColumnFind db_stream_raster_find_set(RasterColumnFind find) { return finder().exchange(find); }

int db_stream_raster_find(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                          int32_t table_count, const VYRWCHAR* const* tables, int32_t required) {
  RasterColumnFind find = finder().load();
  return find ? find(stream, column_count, columns, table_count, tables, required) : 0;
}

}  // namespace vyr::informix

extern "C" {

// The raster of the row an update selects, asked before the raster is rewritten.
int DB_stream_query_raster_id(DB_STREAM* stream, const DB_REGINFO* registration, const DB_STATE_SELECT* state_select,
                              const VYRWCHAR* column, const int64_t* row_value, int32_t use_row_value,
                              int32_t* raster_id, int32_t* band_count, QO_RASTERBAND** bands) {
  return vyr::common::db_stream_raster_id_answer(stream, raster_id, band_count, bands, [&](std::vector<QO_RASTERBAND>*) {
    const vyr::informix::RasterIdQuery query = vyr::informix::id_query().load();
    if (!query) return int(QO_FUNCTION_NOT_SUPPORTED);
    return query(stream, registration, state_select, column, row_value, use_row_value, raster_id);
  });
}

}  // extern "C"
