// The raster folder's calls that the stream makes, as the root registers them.
#include "raster_store/ora_raster_stream_calls.h"

namespace vyr::ora {

const OraStreamRasterCalls& db_raster_stream_calls() {
  static const OraStreamRasterCalls calls{
      rs_init_georaster_array,         rs_geor_band_query_free,       rs_geor_query_bands, rs_geor_fetched_bands,
      rs_raster_band_statement_free,   rs_raster_fetched_block_bands, rs_bind_geor_column, rs_geor_prepare_metadata,
      rs_stream_resolve_raster_column, rs_stream_tiles_free};
  return calls;
}

}  // namespace vyr::ora
