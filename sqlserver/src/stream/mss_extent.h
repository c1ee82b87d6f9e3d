// The readers of the envelope queries (vyr/cli/stream/envelope_fetch.h) on SQL Server's
// stream record: its row-envelope statement and its parameter values.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "connection/mss_stream.h"
#include "stream/mss_stream_sql.h"
#include "vyr/cli/stream/envelope_fetch.h"

namespace vyr::sqlserver {

using vyr::cli::db_fetch_envelope;
using vyr::cli::db_fetch_grid_cells;
using vyr::cli::db_fetch_grid_extent;

// The envelope reader on the stream's row-envelope statement (reset at every close).
inline int db_fetch_row_envelope(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, double envelope[4],
                                 double* min_z, double* max_z, int64_t row_id) {
  return vyr::cli::db_fetch_row_envelope(inst, stream, db_stream_statement(stream, kStmtRowEnvelope),
                                         &stream->row_envelope_prepared, sql, envelope, min_z, max_z, row_id);
}

// The envelope reader with the markers bound to the stream's parameter values.
inline int db_fetch_envelope_with_stream_values(DB_STREAM* stream, std::u16string_view sql, double envelope[4],
                                                double* min_z, double* max_z) {
  std::vector<int32_t> pairs;
  for (int16_t i = 0; i < stream->parameter_count; ++i) {
    pairs.push_back(stream->parameter_types[i].type);
    pairs.push_back(stream->parameter_types[i].size);
  }
  return vyr::cli::db_fetch_envelope_bound(
      stream->common.instance, stream, sql, stream->parameter_count, pairs.data(),
      [stream](vyr::odbc::CliCursor* cursor) { return db_stream_set_parameter_values(stream, cursor, 1); }, envelope,
      min_z, max_z);
}

}  // namespace vyr::sqlserver
