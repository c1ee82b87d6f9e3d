// The tile stream of a stream's raster column: the tile query of a constraint, pixel
// reads of one band, level and window, tile inserts (buffered while they are short) and
// conflict tiles. The state is made at first use and freed with the stream's raster
// state; buffered tiles are written before that.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "statement/ora_cursor.h"
#include "statement/ora_vya.h"
#include "vyr/raster_column_record.h"
#include "vyr/raster_records.h"

struct DB_STREAM;

namespace vyr::ora {

// A tile slot of the array path holds its block and the 4-byte prefix in 16 bits.
constexpr int32_t kTileArraySlotLimit = 65535;
// Bytes of one buffered tile besides its block: four integers and the 16-bit length.
constexpr int32_t kTileArrayRowOverhead = 22;
// Fixed columns of a fetched row: the binary tile query's six integers, a GeoRaster tile
// query's four and its block length, a pixel read's two.
constexpr int32_t kTileQueryRowOverhead = 24, kGeorTileQueryRowOverhead = 20, kPixelQueryRowOverhead = 8;
// An ST_Raster tile query's row: three integers besides the block.
constexpr int32_t kStTileQueryRowOverhead = 12;

struct OraBufferedTile {
  int32_t band, level, row, column;
  std::vector<unsigned char> block;  // prefix and payload
};

struct OraTileStream {
  QO_RASTERCOLUMN column{};
  int32_t column_id = 0;  // of the record read; another id reads again
  std::u16string blocks_table;  // for GeoRaster the column's raster data table

  // GeoRaster: the shared pixel reads carry no raster id, so they work on the raster of
  // the value the stream last wrote or read (0: none), kept with that value's raster data
  // table (bare) and its raster column. A tile write names its raster and uses the data
  // table kept here only when the value is of that raster.
  int32_t value_raster_id = 0, value_column_id = 0;
  std::u16string value_data_table;

  // Tile query.
  QO_RASTERCONSTRAINT* constraint = nullptr;
  std::u16string tile_sql;
  std::u16string tile_table;  // the data table a GeoRaster tile text reads
  std::u16string pixel_table, insert_table;  // and the GeoRaster pixel read and insert
  int32_t col_origin = 0, row_origin = 0, tile_size = 0;
  int32_t current_raster_id = 0;
  int32_t tiles_fetched = 0;
  bool query_ready = false;
  OraCursor tile_query;
  // ST_Raster: the text is made for each raster, of the band ids its fetched row holds.
  // ST_Raster and GeoRaster tiles take the band types and pixel count of the first band
  // of the raster's fetched row.
  std::vector<int32_t> st_band_ids;
  int32_t raster_band_types = 0, raster_pixels = 0;
  bool st_built = false;

  // Pixel reads (a GeoRaster band as its block number).
  int32_t pixel_raster_id = 0, pixel_band = 0, pixel_level = 0;
  int32_t first_col = 0, last_col = 0, first_row = 0, last_row = 0;
  int32_t pixel_col_origin = 0, pixel_row_origin = 0, pixel_tile_size = 0;
  int32_t pixels_fetched = 0;
  bool pixel_ready = false;
  OraCursor pixel_query;

  // Tile inserts.
  bool insert_ready = false;
  OraCursor single_insert, array_insert;
  std::vector<OraBufferedTile> buffered;
  int64_t buffered_bytes = 0;

  bool conflict_ready = false;
  OraCursor conflict;

  std::vector<unsigned char> block;  // the block handed out last
};

// The state of the stream's tiles, made at first use; null without memory.
OraTileStream* db_stream_tiles(DB_STREAM* stream);
// The GeoRaster value the stream wrote or read last: its raster id (0 for none) and its
// raster data table; -12 without memory.
int db_stream_keep_geor_value(DB_STREAM* stream, int32_t raster_id, std::u16string_view data_table);
// Writes what is buffered, then frees the tile state; failures are logged (the raster
// folder's, stream/ora_stream_raster.h).
void db_stream_tiles_free(DB_STREAM* stream);

// The row an update set-up of a stream selects: its checked condition, or with by_id the
// row's key, bound as ":a<n>" to *id_value when the id comes with the row's values.
// -113 without an update or without a condition (a raster operation is one row's).
struct OraRasterUpdateRow {
  std::u16string table, where;
  const char* id_name = nullptr;
  std::string id_bind;
  int32_t id = 0;
};
int32_t db_raster_update_row(DB_STREAM* stream, const QO_RASTERCOLUMN& column, bool by_id, const int64_t* id_value,
                             OraRasterUpdateRow* out);
// The stream's parameters and the row's id bound on the statement.
int32_t db_raster_bind_update_row(DB_STREAM* stream, DB_VYA* vya, OraRasterUpdateRow* row);
}  // namespace vyr::ora
