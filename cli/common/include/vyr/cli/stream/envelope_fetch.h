// The readers of the envelope queries: one result row of an extent text into an
// envelope (min x, min y, max x, max y) with its z range, or the lowest and highest grid
// cells of a spatial-index table into an envelope in system units. The texts are the
// build's; the readers only run them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

// Columns 1-4 the envelope, 5-6 the z range; a NULL column leaves the empty value. No
// row is an empty envelope and 0. Runs on the primary connection.
int db_fetch_envelope(DB_INSTANCE* inst, std::u16string_view sql, double envelope[4], double* min_z,
                      double* max_z);
// The same on the stream's own statement of row envelopes, prepared at its first use
// (*prepared then set) with one 64-bit parameter, the row id; no row is -4.
int db_fetch_row_envelope(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int32_t* prepared,
                          std::u16string_view sql, double envelope[4], double* min_z, double* max_z,
                          int64_t row_id);
// The same on a statement of the stream's own on the primary connection, prepared with
// `count` (type, size) pairs and its markers bound by `bind` (not called for none).
int db_fetch_envelope_bound(DB_INSTANCE* inst, DB_STREAM* stream, std::u16string_view sql, int16_t count,
                            const int32_t* pairs, const std::function<int(vyr::odbc::CliCursor*)>& bind,
                            double envelope[4], double* min_z, double* max_z);
// Columns 1-4 the lowest and highest cell numbers; *found false when there are none.
int db_fetch_grid_cells(DB_INSTANCE* inst, std::u16string_view sql, int64_t cells[4], bool* found);
// The same as a rectangle of the cells (common's level rule); no cells is the empty
// integer envelope.
int db_fetch_grid_extent(DB_INSTANCE* inst, std::u16string_view sql, int64_t envelope[4], int64_t cell_size,
                         int32_t cell_mask);

}  // namespace vyr::cli
