// What the stream's own code asks of the raster folder: the GeoRaster and block-table
// band reads of fetched rows, the GeoRaster value of a written row, the raster column of
// a stream and the end of its tiles. The raster folder writes them, and the root
// registers its calls once (instance/ora_services.cpp): every build that opens a
// connection holds them. The stream's headers declare the calls themselves
// (db_geor_fetched_bands and the others), which go through these.
#pragma once

#include <cstdint>
#include <vector>

#include "statement/ora_vya.h"
#include "stream/ora_geor_values.h"
#include "stream/ora_st_raster_values.h"
#include "stream/ora_stream.h"
#include "vyr/raster_column_record.h"
#include "vyr/raster_records.h"

namespace vyr::ora {

struct OraStreamRasterCalls {
  int32_t (*init_georaster_array)(DB_STREAM* stream, DB_VYA* vya, int32_t position, int32_t rows,
                                  OraStRasterFetch* out);
  void (*geor_band_query_free)(GeoRasterBandQuery* query);
  int32_t (*geor_query_bands)(DB_STREAM* stream, const QO_RASTERCOLUMN& column, int32_t raster_id,
                              std::vector<QO_RASTERBAND>* bands);
  int32_t (*geor_fetched_bands)(DB_STREAM* stream, const OraStRasterFetch& fetch, int32_t rows,
                                OraGeorBandQueryPtr* query, std::vector<std::vector<QO_RASTERBAND>>* slots);
  void (*raster_band_statement_free)(OraRasterBandStatement* statement);
  int32_t (*raster_fetched_block_bands)(DB_STREAM* stream, const int32_t* ids, int32_t rows, int32_t n,
                                        OraRasterBandStatementPtr* statement,
                                        std::vector<std::vector<QO_RASTERBAND>>* slots);
  int32_t (*bind_geor_column)(DB_STREAM* stream, DB_VYA* vya, const char* name);
  int32_t (*geor_prepare_metadata)(DB_STREAM* stream, const QO_RASTERATTR* value);
  int (*stream_resolve_raster_column)(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                                      int32_t table_count, const VYRWCHAR* const* tables, int32_t privilege);
  void (*stream_tiles_free)(DB_STREAM* stream);
};
struct OraStreamRasterCallsRegistration {
  explicit OraStreamRasterCallsRegistration(const OraStreamRasterCalls& calls);
};

}  // namespace vyr::ora
