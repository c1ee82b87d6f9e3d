// The raster part of a stream: the raster column it works on, its raster cursors, the
// tile-insert accounting and the pixel-read window with its tile buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "connection/pg_db_stream.h"
#include "statement/pg_cursor.h"
#include "raster/pg_st_raster.h"
#include "raster_store/pg_raster_store.h"

namespace vyr::pg {

// Cursor kinds of a stream: conflict tiles, tile inserts, tile reads, raster-id queries,
// band queries, and pixel reads in a slot of their own, so that a tile query and a pixel
// read on one stream never run each other's statement.
constexpr int kRasterCursorSlots = 6;
constexpr int kRasterCursorConflict = 0;
constexpr int kRasterCursorTileInsert = 1;
constexpr int kRasterCursorTileRead = 2;
constexpr int kRasterCursorRasterId = 3;
constexpr int kRasterCursorPixelRead = 5;
// Outside a user transaction tile inserts commit after this many bytes.
constexpr int64_t kTileCommitBytes = 0x400000;

struct PgStreamRaster {
  QO_RASTERCOLUMN column{};
  int32_t position = -1;  // of the raster column among the selected columns
  int32_t storage = 0;    // 3 ST_Raster, else block tables
  // The core library's data-model type of the column: 3 and 4 keep everything in the
  // ST_Raster value. The core library names no such type for the columns made here: 0.
  int32_t data_model_type = 0;
  bool versioned_update = false;  // values written as a row's new version
  int64_t bytes_since_commit = 0;
  int64_t commit_threshold = kTileCommitBytes;
  PgThrowingStatement* cursors[kRasterCursorSlots] = {};
  bool pixel_prepared = false;
  // Pixel-read window.
  int32_t band_id = 0, level = 0;
  int32_t first_col = 0, last_col = 0, first_row = 0, last_row = 0;
  int32_t col_origin = 0, row_origin = 0;
  // Tile state: largest tile asked for, rows of the result, rows delivered.
  int32_t tile_size = 0, tile_rows = 0, tile_delivered = 0;
  unsigned char* tile_buffer = nullptr;
  size_t tile_capacity = 0;
  // Tile query: the constraint (the stream owns it), the origins and tile size set with
  // it, the SELECT kept while constraints of one shape follow each other, the raster
  // whose tiles the cursor returns and its own row counts.
  QO_RASTERCONSTRAINT* constraint = nullptr;
  int32_t query_col_origin = 0, query_row_origin = 0, query_tile_size = 0;
  RasterText tile_sql;
  bool tile_query_ready = false;
  int32_t tile_raster_id = 0;
  int32_t query_rows = 0, query_delivered = 0;
  bool conflict_prepared = false;
  // ST_Raster storage: the rasters of the rows fetched last (one item per row of the
  // fetch array, reused in turn), each its raster id and the bands its value carries, for
  // a tile query of one of them to bind their band ids; the bands of the raster whose
  // tiles the cursor returns.
  struct RasterItem {
    int32_t raster_id = 0;
    std::vector<QO_RASTERBAND> bands;
  };
  std::vector<RasterItem> raster_items;
  size_t next_item = 0;
  std::vector<QO_RASTERBAND> tile_bands;
};

// The stream's raster column among its selected columns and tables (the first table
// registered with raster columns whose column is selected): 0, -25 without the
// required permission, -247 when two tables match, or the lookup's code.
int db_stream_find_raster_column(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                                 int32_t table_count, const VYRWCHAR* const* tables, int32_t permissions);
// Frees the raster part: cursors, tile buffer, the raster column. Returns 0.
int db_stream_release_raster(DB_STREAM* stream, int item_flag);
// The cursor of a kind, made at first use (-66 for an unknown kind).
PgThrowingStatement* db_stream_get_raster_cursor(DB_STREAM* stream, int kind);
// The stream's raster part, made at first use (throws -12).
PgStreamRaster& db_stream_raster(DB_STREAM* stream);
// Prepares the tile insert of the stream's raster column (once per stream).
void db_init_insert_raster(DB_STREAM* stream);

// The ST_Raster value of a row to insert, from the client's raster value; the caller binds
// it and frees it with db_st_raster_free_metadata. -65 without a result.
int db_st_raster_prepare_metadata(DB_STREAM* stream, const QO_RASTERATTR* attr, ST_RASTER_VALUE** value);
void db_st_raster_free_metadata(ST_RASTER_VALUE* value);
// Binds a value, or SQL NULL when is_null is 1, as the 1-based parameter of a statement
// in the value's binary form (-12 when that cannot be made).
int db_bind_st_raster_column(DBCursor& cur, int position, int is_null, const ST_RASTER_VALUE* value);
// Reads the 1-based column of the current row into a value; *is_null tells a NULL, which
// leaves the value as it was.
int db_st_raster_read_column(DBCursor& cur, int column, int* is_null, ST_RASTER_VALUE* value);
// A band entry of a value as the band record of its raster in the raster column.
void db_st_raster_copy_band(const ST_RASTER_BAND_ENTRY& entry, int32_t raster_id, int32_t rastercolumn_id,
                            QO_RASTERBAND* band);
// Reads the 1-based column of a row of the stream's query into the row's raster value
// record: the raster id and bands its value carries (the record's band list grown as
// needed, with realloc). A NULL value sets *is_null and leaves raster 0 without bands.
int db_st_raster_fetch_record(DB_STREAM* stream, DBCursor& cur, int column, int* is_null, QO_RASTERATTR* attr);
// Keeps a fetched ST_Raster value's raster and bands as the stream's next raster item
// (throws -12).
void db_stream_keep_raster_item(DB_STREAM* stream, int32_t raster_id, const QO_RASTERBAND* bands, int32_t count);
// Whether the stream's raster column keeps ST_Raster values in its rows (its cells bind
// the value, not the raster id).
bool db_stream_raster_in_value(const DB_STREAM* stream);
// Binds a row's raster value record as the ST_Raster value made of it (SQL NULL when
// is_null is 1 or there is no record). A record without bands names no raster the value
// could describe (a buffered row carries only the raster id): -1009, nothing bound.
int db_bind_st_raster_record(DB_STREAM* stream, DBCursor& cur, int position, int is_null, const QO_RASTERATTR* attr);

}  // namespace vyr::pg
