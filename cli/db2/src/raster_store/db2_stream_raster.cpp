// The raster part of a DB2 stream: the raster column its set-up found among the tables
// and columns it names (or one set by id), tile inserts with their length prefix and
// commits every 4 MiB outside a user transaction, the tile set aside by a conflicting
// write, the tile query's constraint and the texts of the column's block and band reads.
// The part is made at its first use and released with the stream's other parts.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "raster_store/db2_raster_columns.h"
#include "stream/db2_stream_parts.h"
#include "transactions/db2_transactions.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/stream_raster.h"
#include "vyr/cli/raster_store/stream_raster_exports.h"
#include "vyr/cli/raster_store/stream_raster_query.h"
#include "vyr/cli/stream/shape_refs.h"
#include "vyr/core/errlog.h"
#include "vyr/core/raster.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;
using vyr::cli::RasterSideTable;
using vyr::cli::StreamRaster;

// Bytes a row of the tile query holds besides its block (six values, seven indicators),
// and a row of the pixel read (two values, three indicators).
constexpr int64_t kTileRowOverhead = 52;
constexpr int64_t kPixelRowOverhead = 20;
constexpr size_t kRasterPart = size_t(Db2StreamPart::kRaster);

StreamRaster* part_of(DB_STREAM* s) { return static_cast<StreamRaster*>(s->parts[kRasterPart]); }

// Everything of the part goes (a close without its free too): a stream used again finds
// its raster column anew, and a second close finds nothing to release.
void release_raster(DB_STREAM* s, int32_t, int32_t) {
  StreamRaster* r = part_of(s);
  s->parts[kRasterPart] = nullptr;
  if (!r) return;
  clntRasterConstraint::handleFree(r->constraint);
  delete r;  // its cursors free their statements
}
const Db2StreamPartRegistration kRasterRelease(Db2StreamPart::kRaster, release_raster);

StreamRaster* raster_of(DB_STREAM* s) {
  if (!part_of(s)) s->parts[kRasterPart] = new (std::nothrow) StreamRaster();
  return part_of(s);
}

// The stream's raster column: set by id, or found by its set-up.
int column_of(DB_STREAM*, StreamRaster& r) { return r.column.rastercolumn_id > 0 ? 0 : int(QO_NO_RASTER_COLUMN); }

Text block_table(const StreamRaster& r) { return db_raster_side_table(r.column, RasterSideTable::block); }

Text tile_insert_text(const StreamRaster& r) {
  return u"INSERT INTO " + block_table(r) +
         u" (rasterband_id, rrd_factor, row_nbr, col_nbr, block_data) VALUES (?, ?, ?, ?, ?)";
}

Text conflict_text(const StreamRaster& r) {
  return u"UPDATE " + block_table(r) +
         u" SET rasterband_id = -rasterband_id WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr = ? AND col_nbr "
         u"= ?";
}

Text pixel_text(const StreamRaster& r) {
  return u"SELECT row_nbr, col_nbr, block_data FROM " + block_table(r) +
         u" WHERE rasterband_id = ? AND rrd_factor = ? AND row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? AND col_nbr "
         u"<= ?";
}

Text band_text(const StreamRaster& r) {
  return u"SELECT rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, "
         u"band_width, band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM " +
         db_raster_side_table(r.column, RasterSideTable::band) + u" WHERE raster_id IN (?) ORDER BY raster_id, sequence_nbr";
}

int32_t buffer_setting(const DB_STREAM* s) { return s->settings.rasterbufsize; }
int32_t max_array_size(const DB_STREAM* s) { return s->settings.maxarraysize; }
int32_t rowset_size(const DB_STREAM* s) { return s->rowset_size; }
int32_t swap_operation_mode(DB_STREAM* s, int32_t mode) {
  const int32_t had = s->operation_mode;
  s->operation_mode = mode;
  return had;
}
bool in_user_transaction(DB_INSTANCE* inst) { return db_trans_in_user_trans(inst) != 0; }

}  // namespace

const vyr::cli::StreamRasterHost& db_stream_raster_host() {
  static const vyr::cli::StreamRasterHost h{
      raster_of,       column_of,          buffer_setting,      max_array_size,   rowset_size,
      swap_operation_mode, vyr::cli::db_cursor_read_long_value, in_user_transaction, db_commit_ddlsql,
      db_raster_tile_query_text, tile_insert_text, conflict_text, pixel_text,      band_text,
  };
  return h;
}

namespace {

const vyr::cli::StreamRasterHost& host() { return db_stream_raster_host(); }

DB_INSTANCE* instance_of(DB_STREAM* s) { return s->common.instance; }

int export_failure(DB_STREAM* s, const char* message, int rc) {
  db_stream_take_instance_error(instance_of(s), s);
  return db_raster_export_failure(instance_of(s), message, rc);
}

template <class Body>
int stream_export(DB_STREAM* s, const char* message, Body&& body) {
  int rc = 0;
  try {
    rc = body();
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return rc;
  return export_failure(s, message, rc);
}

const vyr::cli::StreamRasterExports& exports() {
  static const vyr::cli::StreamRasterExports x{&host(), kPixelRowOverhead, export_failure, kTileRowOverhead};
  return x;
}

}  // namespace

Text db_raster_tile_query_text(const StreamRaster& r) {
  return vyr::cli::stream_raster_tile_query_sql(*r.constraint, db_raster_side_table(r.column, RasterSideTable::band),
                                                block_table(r), u"");
}

int db_stream_find_raster_column(DB_STREAM* s, int32_t column_count, const VYRWCHAR* const* columns,
                                 int32_t table_count, const VYRWCHAR* const* tables, int32_t required) {
  return vyr::cli::stream_raster_find_column(host(), s, column_count, columns, table_count, tables, required,
                                             s->raster_column_name);
}

namespace {
// Query set-ups below this folder find the stream's raster column through it.
const Db2RasterFindRegistration kRasterFind(db_stream_find_raster_column);
}  // namespace

}  // namespace vyr::db2

using vyr::db2::host;
using vyr::db2::kPixelRowOverhead;
using vyr::db2::kTileRowOverhead;
using vyr::db2::exports;
using vyr::db2::stream_export;

extern "C" {

// The block table finds the raster by the band: the raster id is not needed.
int DB_execute_insert_tile(DB_STREAM* stream, int32_t, int32_t rasterband_id, int32_t level, int32_t row,
                           int32_t column, unsigned char* data, int32_t length) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return stream_export(stream, "DB_execute_insert_tile error %d\n", [&] {
    return vyr::cli::stream_raster_tile_insert(host(), stream, rasterband_id, level, row, column, data, length);
  });
}

int DB_stream_save_conflict_tile(DB_STREAM* stream, const QO_RASTERTILE* tile) {
  if (!stream || !stream->common.instance || !tile) return QO_INVALID_POINTER;
  return stream_export(stream, "DB_stream_save_conflict_tile error %d\n",
                       [&] { return vyr::cli::stream_raster_conflict_tile(host(), stream, tile); });
}

int DB_stream_get_rastercolumn_id(DB_STREAM* stream, int32_t* rastercolumn_id) {
  if (!rastercolumn_id) return QO_INVALID_POINTER;
  *rastercolumn_id = 0;
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  const vyr::cli::StreamRaster* r = vyr::db2::part_of(stream);
  if (r) *rastercolumn_id = r->column.rastercolumn_id;
  return 0;
}

int DB_stream_set_rastercolumn_id(DB_STREAM* stream, int32_t rastercolumn_id) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return stream_export(stream, "DB_stream_set_rastercolumn_id error %d\n", [&] {
    vyr::cli::StreamRaster* r = vyr::db2::raster_of(stream);
    if (!r) return int(QO_OUT_OF_MEMORY);
    QO_RASTERCOLUMN column{};
    if (int rc = vyr::cli::db_raster_column_by_id(stream->common.instance, rastercolumn_id, &column)) return rc;
    // Another column's statements no longer serve.
    if (r->column.rastercolumn_id != column.rastercolumn_id) {
      r->tile_insert.reset();
      r->conflict.reset();
      r->pixel_read.reset();
      r->tile_insert_ready = r->conflict_ready = r->pixel_ready = false;
    }
    r->column = column;
    r->position = -1;
    // The tiles of a raster operation commit or roll back with its row, never on their own.
    r->bytes_since_commit = 0;
    r->commit_threshold = INT64_MAX;
    return 0;
  });
}

int DB_stream_set_raster_constraint(DB_STREAM* stream, QO_RASTERCONSTRAINT* constraint, int32_t column_origin,
                                    int32_t row_origin, int32_t tile_size) {
  return vyr::cli::db_stream_raster_set_constraint(exports(), stream, constraint, column_origin, row_origin, tile_size);
}

// The tile query of the stream's constraint on the raster column its set-up found.
int DB_stream_init_raster_query(DB_STREAM* stream) { return vyr::cli::db_stream_raster_init_query(exports(), stream); }

// The next tile of a raster; a new raster id runs the query again. A tile points into the
// stream's block until the next fetch.
int DB_stream_fetch_tile(DB_STREAM* stream, int32_t raster_id, QO_RASTERTILE* tile) {
  return vyr::cli::db_stream_raster_fetch_tile(exports(), stream, raster_id, tile);
}

// The blocks of one band and level inside a window, on the stream's own connection (the
// connection argument has no use here); the largest block rounds up to 8 bytes as the
// block buffer's rows do.
int DB_stream_query_pixel_data(DB_STREAM* stream, void*, int32_t rasterband_id, int32_t level,
                               const QO_TILE_WINDOW* window, int32_t column_origin, int32_t row_origin,
                               int32_t tile_size, void*, int32_t) {
  if (!stream || !stream->common.instance || !window) return QO_INVALID_POINTER;
  const int32_t rounded = tile_size > 0 && tile_size <= INT32_MAX - 7 ? (tile_size + 7) & ~7 : tile_size;
  return stream_export(stream, "DB_stream_query_pixel_data error %d\n", [&] {
    return vyr::cli::stream_raster_pixel_query(host(), stream, rasterband_id, level, *window, column_origin,
                                               row_origin, rounded, 0, kPixelRowOverhead);
  });
}

int DB_stream_next_pixel_data(DB_STREAM* stream, QO_PIXELBLOCK_DATA* block) {
  if (!stream || !stream->common.instance || !block) return QO_INVALID_POINTER;
  std::memset(block, 0, sizeof *block);
  const int rc = stream_export(stream, "DB_stream_next_pixel_data error %d\n", [&] {
    return vyr::cli::stream_raster_pixel_next(host(), stream, vyr::db2::part_of(stream), kPixelRowOverhead, block);
  });
  if (rc) std::memset(block, 0, sizeof *block);
  return rc;
}

}  // extern "C"
