// The stream's calls of the raster folder, through the calls the root registered.
#include "stream/ora_stream_raster.h"

#include "stream/ora_tile_stream.h"

namespace vyr::ora {

namespace {
// Zero-initialized, so each pointer is null until a registration fills the table. The forwarding
// functions below call through it without a test, so the registration has to run before the first
// of them; only db_stream_tiles_free checks its pointer.
OraStreamRasterCalls g_raster{};
}  // namespace

// Copies the whole table, so the caller's struct need not outlive the constructor. A later
// registration replaces every entry, and one it leaves null becomes null here too.
OraStreamRasterCallsRegistration::OraStreamRasterCallsRegistration(const OraStreamRasterCalls& calls) {
  g_raster = calls;
}

int32_t db_init_georaster_array(DB_STREAM* stream, DB_VYA* vya, int32_t position, int32_t rows, OraStRasterFetch* out) {
  return g_raster.init_georaster_array(stream, vya, position, rows, out);
}

void db_geor_band_query_free(GeoRasterBandQuery* query) { g_raster.geor_band_query_free(query); }

int32_t db_geor_query_bands(DB_STREAM* stream, const QO_RASTERCOLUMN& column, int32_t raster_id,
                            std::vector<QO_RASTERBAND>* bands) {
  return g_raster.geor_query_bands(stream, column, raster_id, bands);
}

int32_t db_geor_fetched_bands(DB_STREAM* stream, const OraStRasterFetch& fetch, int32_t rows,
                              OraGeorBandQueryPtr* query, std::vector<std::vector<QO_RASTERBAND>>* slots) {
  return g_raster.geor_fetched_bands(stream, fetch, rows, query, slots);
}

void db_raster_band_statement_free(OraRasterBandStatement* statement) {
  g_raster.raster_band_statement_free(statement);
}

int32_t db_raster_fetched_block_bands(DB_STREAM* stream, const int32_t* ids, int32_t rows, int32_t n,
                                      OraRasterBandStatementPtr* statement,
                                      std::vector<std::vector<QO_RASTERBAND>>* slots) {
  return g_raster.raster_fetched_block_bands(stream, ids, rows, n, statement, slots);
}

int32_t db_bind_geor_column(DB_STREAM* stream, DB_VYA* vya, const char* name) {
  return g_raster.bind_geor_column(stream, vya, name);
}

int32_t db_geor_prepare_metadata(DB_STREAM* stream, const QO_RASTERATTR* value) {
  return g_raster.geor_prepare_metadata(stream, value);
}

int db_stream_resolve_raster_column(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                                    int32_t table_count, const VYRWCHAR* const* tables, int32_t privilege) {
  return g_raster.stream_resolve_raster_column(stream, column_count, columns, table_count, tables, privilege);
}

// Can run with no calls registered, and does nothing for a null stream or one without tiles.
void db_stream_tiles_free(DB_STREAM* stream) {
  if (!stream || !stream->tiles) return;
  if (g_raster.stream_tiles_free) {
    // The registered call takes over the whole release; the return keeps the delete below from
    // freeing the same tiles again.
    g_raster.stream_tiles_free(stream);
    return;
  }
  // Without the raster folder's calls no tile was buffered and no constraint set.
  delete stream->tiles;
  // Reset so that a repeated call stops at the first test instead of deleting twice.
  stream->tiles = nullptr;
}

}  // namespace vyr::ora
