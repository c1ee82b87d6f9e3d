// The statements on a raster column's bands and blocks tables on Informix: each names its
// own table in the optimizer directive AVOID_FULL, so that the DBMS reads the tables'
// unique indexes instead of scanning them. The band and block texts are the shared raster
// bodies' (cli/common raster_bands.h), the tile statement and its result buffers the
// stream's.
#pragma once

#include <sql.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connection/ifx_instance.h"
#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

// "/*+AVOID_FULL(<table>)*/".
std::u16string db_raster_avoid_full(std::u16string_view table);

// The band update and the block range statements ("%s" the table each time it appears):
// set aside (band ids negated) and deleted over a window of one pyramid level.
const vyr::cli::RasterBandTexts& db_raster_band_texts();

// One level-0 block set aside: band id, level, row, column.
std::u16string db_raster_block_set_aside_sql(std::u16string_view blocks);

// The blocks of one band and level inside a window: band id, level, first and last row,
// first and last column.
std::u16string db_raster_tile_sql(std::u16string_view blocks);

// The tile statement's result buffers for a rowset of blocks of one size: row and column
// numbers with their indicators, the blocks with their lengths, and the counters of the
// rows fetched and handed out.
struct TileBuffers {
  int32_t block_size = 0;  // the size the buffers were defined for (a multiple of 8)
  int32_t rows = 0;
  std::vector<int32_t> row_nbr, col_nbr;
  std::vector<SQLLEN> row_ind, col_ind, lengths;
  std::vector<unsigned char> data;
  int32_t fetched = 0, handed = 0;
};

// The tile statement prepared once on `cursor` and bound to the request (band, level,
// first and last row, first and last column, kept by the caller until it runs), its
// buffers defined for blocks of `block_size` bytes (raised to a multiple of 8) and
// `rowset` rows; prepared already, a larger block size defines them again, any other only
// clears the counters. *defined tells which. Any open result is closed. 0, -12, -66 for
// a size that does not fit, or -51 with the driver's error as the instance's.
struct TileRequest {
  int32_t band_id = 0, level = 0, first_row = 0, last_row = 0, first_col = 0, last_col = 0;
};
int db_raster_prepare_tile_query(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor, bool* prepared,
                                 std::u16string_view blocks, TileRequest& request, TileBuffers& buffers,
                                 int64_t block_size, int32_t rowset, bool* defined);

}  // namespace vyr::informix
