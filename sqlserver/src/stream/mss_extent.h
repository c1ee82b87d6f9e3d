// The readers of the envelope queries: one result row of an extent text into an
// envelope (min x, min y, max x, max y) with its z range, or the lowest and highest grid
// cells of a spatial-index table into an envelope in system units.
#pragma once

#include <cstdint>
#include <string_view>

#include "connection/mss_stream.h"

namespace vyr::sqlserver {

// Columns 1-4 the envelope, 5-6 the z range; a NULL column leaves the empty value. No
// row is an empty envelope and 0.
int db_fetch_envelope(DB_INSTANCE* inst, std::u16string_view sql, double envelope[4], double* min_z,
                      double* max_z);
// The same on the stream's row-envelope statement, prepared at its first use with one
// 64-bit parameter, the row id; no row is -4.
int db_fetch_row_envelope(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, double envelope[4],
                          double* min_z, double* max_z, int64_t row_id);
// The same on a statement of the stream's own on the primary connection, its markers
// bound to the stream's parameter values.
int db_fetch_envelope_with_stream_values(DB_STREAM* stream, std::u16string_view sql, double envelope[4],
                                         double* min_z, double* max_z);
// Columns 1-4 the lowest and highest cell numbers; *found false when there are none.
int db_fetch_grid_cells(DB_INSTANCE* inst, std::u16string_view sql, int64_t cells[4], bool* found);
// The same as a rectangle of the cells (common's level rule); no cells is the empty
// integer envelope.
int db_fetch_grid_extent(DB_INSTANCE* inst, std::u16string_view sql, int64_t envelope[4], int64_t cell_size,
                         int32_t cell_mask);

}  // namespace vyr::sqlserver
