// The tile query of a CLI build's stream: the raster column its query set-up finds among
// the tables and columns it names, and the block SELECT of the stream's constraint over
// the column's band and block tables. The build hands in its table names and any
// optimizer directive its statements carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/stream_raster.h"
#include "vyr/raster_records.h"

namespace vyr::cli {

// The pieces of the tile SELECT that a build spells its own way; the defaults are the
// family's.
struct TileQueryTexts {
  // The band and block tables' join.
  std::u16string_view join = u"bnd.rasterband_id = blk.rasterband_id";
  // Before each band marker after the first.
  std::u16string_view next_band = u", ?";
  // The level's condition.
  std::u16string_view level = u"AND rrd_factor = ?";
  // The window's conditions: first row, last row, first column, last column.
  std::u16string_view window = u" AND (row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ?)";
};

// The SELECT of the constraint's blocks: band id, level, row, column, band types,
// pixels per block and the block, for one raster (then the bands' sequence numbers,
// the level and, windowed, its rows and columns as markers); `directive` (none when
// empty) follows the SELECT keyword.
std::u16string stream_raster_tile_query_sql(const QO_RASTERCONSTRAINT& c, std::u16string_view bands,
                                            std::u16string_view blocks, std::u16string_view directive,
                                            const TileQueryTexts& texts = {});

// The stream's raster column among the query's tables that are registered with one and
// the columns it names ("*", or the column's name qualified as far as it goes): kept in
// the stream's raster part and its name in `raster_column_name` (DB_COLUMN_NAME_LEN);
// the column read's failure, -25 for a column the user may not use with `required`, -247
// for a second raster column (one a stream). A query without one leaves the
// part without a column.
int stream_raster_find_column(const StreamRasterHost& host, DB_STREAM* stream, int32_t column_count,
                              const VYRWCHAR* const* columns, int32_t table_count, const VYRWCHAR* const* tables,
                              int32_t required, VYRWCHAR* raster_column_name);

}  // namespace vyr::cli
