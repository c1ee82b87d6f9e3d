// The raster part of a CLI build's stream: its raster column, tile inserts with their
// length prefix and byte-counted commits, tiles set aside by a conflicting write, the tile
// query of a constraint, the pixel reads of one band and level inside a window, and the
// band rows of each fetched row's raster. Tile and pixel reads keep cursors of their own,
// so neither runs the other's statement. The build hands in its texts (the block and
// band tables are its names) and what only its stream record knows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_column_record.h"
#include "vyr/raster_records.h"

namespace vyr::cli {

// Outside a user transaction tile inserts commit after this many bytes of blocks.
constexpr int64_t kTileCommitBytes = 4194304;

// The raster part of a stream, made at its first use and freed by the stream's close.
struct StreamRaster {
  QO_RASTERCOLUMN column{};  // rastercolumn_id 0: none found
  int32_t position = -1;     // of the raster column in the stream's select list
  int64_t bytes_since_commit = 0;
  int64_t commit_threshold = kTileCommitBytes;
  vyr::odbc::CliCursor tile_insert, conflict, tile_read, pixel_read, raster_id;
  bool tile_insert_ready = false, conflict_ready = false, pixel_ready = false, raster_id_ready = false;
  // Pixel reads: band, level, window (as bound), origins, largest tile, rows handed out.
  int32_t band_id = 0, level = 0;
  int32_t first_col = 0, last_col = 0, first_row = 0, last_row = 0;
  int32_t col_origin = 0, row_origin = 0;
  int32_t pixel_tile_size = 0;
  int32_t pixel_fetched = 0;  // 0: the next read executes first
  // Tile query: the constraint (the stream owns it), origins and tile size set with it,
  // its SELECT (kept while constraints of one shape follow), the raster it serves.
  QO_RASTERCONSTRAINT* constraint = nullptr;
  int32_t query_col_origin = 0, query_row_origin = 0, query_tile_size = 0;
  std::u16string tile_sql;
  bool tile_query_ready = false;
  int32_t tile_raster_id = -1;
  int32_t tiles_fetched = 0;  // 0: the next fetch executes first
  // The raster-id SELECT the raster_id cursor holds (another update's makes it anew).
  std::u16string raster_id_sql;
  // Per row whose raster the stream read (its last MAXARRAYSIZE rows, at most 250; the
  // entries are taken in turn): the row's raster id (0 for NULL or a value outside the
  // format) and its band list. The row fetch hands a row's list over
  // (stream_raster_copy_row_bands); the tile query takes its band ids, pixel type and
  // block size from the list of its raster. raster_row_index: the entry the next row takes.
  std::vector<int32_t> raster_row_ids;
  std::vector<std::vector<QO_RASTERBAND>> raster_band_lists;
  size_t raster_row_index = 0;
  // The band query of a fetched row's raster, and the SELECT it holds.
  vyr::odbc::CliCursor band_read;
  std::u16string band_sql;
  // The bands of the raster whose statement the tile cursor holds.
  std::vector<QO_RASTERBAND> tile_bands;
  // The block read last; tiles handed out point into it.
  std::vector<uint8_t> block;
};

// What the shared raster code asks of the build: its stream record's raster part and
// settings, its helpers, and its texts.
struct StreamRasterHost {
  // The stream's raster part, made at first use (null without memory).
  StreamRaster* (*raster)(DB_STREAM* stream);
  // The stream's raster column for writes and pixel reads: set by id, or its query's.
  int (*column)(DB_STREAM* stream, StreamRaster& r);
  // The stream's settings: the raster buffer size (0: none set) and MAXARRAYSIZE, and the
  // rows of its row array.
  int32_t (*buffer_setting)(const DB_STREAM* stream);
  int32_t (*max_array_size)(const DB_STREAM* stream);
  int32_t (*rowset_size)(const DB_STREAM* stream);
  // Sets the stream's operation mode and answers the one it had.
  int32_t (*swap_operation_mode)(DB_STREAM* stream, int32_t mode);
  // A long value whole.
  int (*read_long_value)(vyr::odbc::CliCursor* cursor, int16_t column, std::vector<uint8_t>* value, bool* null);
  // Whether the stream's connection is inside a user transaction, and the end of the
  // primary's unit of work outside one.
  bool (*in_user_transaction)(DB_INSTANCE* inst);
  int (*commit_or_restart)(DB_INSTANCE* inst);
  // The texts on the column's tables: the block SELECT of a constraint (raster id, the
  // bands' sequence numbers, level, window), the block INSERT (band, level, row, column,
  // block), the UPDATE that sets a tile aside (band, level, row, column), the pixel
  // SELECT (band, level, first and last row, first and last column) and the band rows of
  // one raster.
  std::u16string (*tile_query_sql)(const StreamRaster& r);
  std::u16string (*tile_insert_sql)(const StreamRaster& r);
  std::u16string (*conflict_sql)(const StreamRaster& r);
  std::u16string (*pixel_sql)(const StreamRaster& r);
  std::u16string (*band_sql)(const StreamRaster& r);
};

// Columns 1 to 18 of a band row (rasterband_id, sequence_nbr, raster_id, band_flags, the
// extent, cdate, mdate, band and block sizes, block origin, band_types, name) into the
// record; a NULL name is empty.
int rasterband_read_row(vyr::odbc::CliCursor& cursor, QO_RASTERBAND* out);

// Rows per execution for tiles of up to `size` bytes: the stream's four raster buffers
// of them, at least one, 250 at most; -294 when one tile does not fit the raster buffer.
int stream_raster_rows_per_fetch(const StreamRasterHost& host, const DB_STREAM* s, int64_t size, int32_t* rows);
// The block of the current row's column: its payload behind the 4-byte prefix. -294 for
// a block above the tile size asked for, -295 for one that does not match its prefix.
int stream_raster_read_block(const StreamRasterHost& host, vyr::odbc::CliCursor& c, int16_t column, int32_t tile_size,
                             StreamRaster& r, const unsigned char** data, int32_t* length);
// The pyramid level and, for a windowed constraint, its rows and columns, from marker *i on.
int stream_raster_bind_level_and_window(vyr::odbc::CliCursor& cur, int16_t* i, const QO_RASTERCONSTRAINT& c);

// The tile query of the stream's constraint, prepared (its text kept while the
// constraint keeps its shape); row_overhead: the bytes a row holds besides the block.
int stream_raster_tile_prepare(const StreamRasterHost& host, DB_STREAM* s, StreamRaster& r, int64_t row_overhead);
// The next tile of a raster; a new raster id runs the query again from its start.
int stream_raster_tile_fetch(const StreamRasterHost& host, DB_STREAM* s, StreamRaster& r, int32_t raster_id,
                             int64_t row_overhead, QO_RASTERTILE* tile);
// One tile inserted (its prefix written into the block's first four bytes); outside a
// user transaction the inserts commit every kTileCommitBytes, and a tile of length 0
// commits what is pending.
int stream_raster_tile_insert(const StreamRasterHost& host, DB_STREAM* s, int32_t band, int32_t level, int32_t row,
                              int32_t column, unsigned char* data, int32_t length);
// A tile set aside (its band id negated) before a conflicting write.
int stream_raster_conflict_tile(const StreamRasterHost& host, DB_STREAM* s, const QO_RASTERTILE* tile);
// The pixel query of one band and level inside a window (relative to the origins at
// level 0); with `secondary` outside a user transaction on a connection of its own.
int stream_raster_pixel_query(const StreamRasterHost& host, DB_STREAM* s, int32_t band, int32_t level,
                              const QO_TILE_WINDOW& window, int32_t column_origin, int32_t row_origin,
                              int32_t tile_size, int32_t secondary, int64_t row_overhead);
// The next block of the pixel query.
int stream_raster_pixel_next(const StreamRasterHost& host, DB_STREAM* s, StreamRaster* r, int64_t row_overhead,
                             QO_PIXELBLOCK_DATA* block);

// The entry the row being fetched takes (the first again after the last), emptied.
size_t stream_raster_take_row_entry(const StreamRasterHost& host, const DB_STREAM* stream, StreamRaster& r);
// The band rows of a fetched row's raster, by sequence number, into the row's entry (none
// for raster id 0 or one without band rows); a failed read leaves the entry without
// bands and is returned. *row: the entry.
int stream_raster_fetch_bands(const StreamRasterHost& host, DB_STREAM* stream, int32_t raster_id, size_t* row);
// Hands a fetched row's band list to the caller's raster value record: its band array
// grows (realloc) to the list's count (-12 when it cannot; the record keeps what it had),
// the bands and the raster id are copied, *null is 1 for a row without a raster; the
// stream moves on to its next row's entry.
int stream_raster_copy_row_bands(const StreamRasterHost& host, DB_STREAM* stream, size_t row, QO_RASTERATTR* value,
                                 int* null);
// What a build's row fetch gives the shared read of a fetched row's raster: the raster
// column of the stream's own table (for a statement whose describe found the
// registration's raster column before the part knew one), and the stream's taking of its
// instance's error.
struct StreamRowRasterPolicy {
  const StreamRasterHost* host;
  int (*table_column)(DB_STREAM* stream, QO_RASTERCOLUMN* column);
  void (*take_error)(DB_STREAM* stream);
};
// A fetched row's raster column (the raster id the row holds, 0 for NULL) into the
// caller's raster value record (`value`; null: nothing to fill) with that raster's bands;
// *indicator is the value's, NULL for a row without a raster and for one whose read
// failed. An id not above 0 or outside 32 bits names no raster of the column. A failed
// band read is the stream's error and logged; the row's entry is handed over all the
// same (without bands), so the next row takes the next.
int stream_raster_row_value(const StreamRowRasterPolicy& policy, DB_STREAM* stream, int64_t raster_id, void* value,
                            int16_t* indicator);
// A new constraint (the stream takes it over), its origins and tile size; the kept text
// goes when the constraint changes shape.
void stream_raster_set_constraint(StreamRaster& r, QO_RASTERCONSTRAINT* constraint, int32_t column_origin,
                                  int32_t row_origin, int32_t tile_size);
// The stream's raster column set by id: another column's statements no longer serve, and
// the tiles that follow commit with their row, never on their own.
void stream_raster_use_column(StreamRaster& r, const QO_RASTERCOLUMN& column);

}  // namespace vyr::cli
