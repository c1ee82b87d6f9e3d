// The raster folder's calls behind the stream's (stream/ora_stream_raster.h): each the
// stream's call of the same name without "rs_" (db_geor_fetched_bands and the others).
#pragma once

#include "stream/ora_stream_raster.h"

namespace vyr::ora {

int32_t rs_init_georaster_array(DB_STREAM* stream, DB_VYA* vya, int32_t position, int32_t rows, OraStRasterFetch* out);
void rs_geor_band_query_free(GeoRasterBandQuery* query);
int32_t rs_geor_query_bands(DB_STREAM* stream, const QO_RASTERCOLUMN& column, int32_t raster_id,
                            std::vector<QO_RASTERBAND>* bands);
int32_t rs_geor_fetched_bands(DB_STREAM* stream, const OraStRasterFetch& fetch, int32_t rows,
                              OraGeorBandQueryPtr* query, std::vector<std::vector<QO_RASTERBAND>>* slots);
void rs_raster_band_statement_free(OraRasterBandStatement* statement);
int32_t rs_raster_fetched_block_bands(DB_STREAM* stream, const int32_t* ids, int32_t rows, int32_t n,
                                      OraRasterBandStatementPtr* statement,
                                      std::vector<std::vector<QO_RASTERBAND>>* slots);
int32_t rs_bind_geor_column(DB_STREAM* stream, DB_VYA* vya, const char* name);
int32_t rs_geor_prepare_metadata(DB_STREAM* stream, const QO_RASTERATTR* value);
int rs_stream_resolve_raster_column(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                                    int32_t table_count, const VYRWCHAR* const* tables, int32_t privilege);
void rs_stream_tiles_free(DB_STREAM* stream);

// All of them, for the root's registration.
const OraStreamRasterCalls& db_raster_stream_calls();

}  // namespace vyr::ora
