// The raster part of a stream: its raster column (from its query, or set by id), tile
// inserts with their length prefix and byte-counted commits, tiles set aside by a
// conflicting write, the tile query of a constraint and the pixel reads of one band and
// level inside a window. Tile and pixel reads keep cursors of their own, so neither runs
// the other's statement.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "raster/mss_raster_store.h"
#include "vyr/cli/raster_store/stream_raster.h"
#include "vyr/cli/raster_store/stream_raster_query.h"
#include "stream/mss_st_raster_value.h"
#include "stream/mss_shape_values.h"
#include "stream/mss_stream_sql.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/raster_tiles.h"
#include "vyr/core/errlog.h"
#include "vyr/core/raster.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// Bytes a row of the binary tile query holds besides the block, and of a pixel read.
constexpr int64_t kTileRowOverhead = 24;
constexpr int64_t kStTileRowOverhead = 12;
constexpr int64_t kPixelRowOverhead = 8;

void release_raster(DB_STREAM* stream) {
  MssStreamRaster* r = stream->raster;
  stream->raster = nullptr;
  stream->raster_release = nullptr;
  if (!r) return;
  clntRasterConstraint::handleFree(r->constraint);
  delete r;  // its cursors release their statements
}

DB_INSTANCE* instance_of(DB_STREAM* s) { return s->common.instance; }

int stream_failed(DB_STREAM* s, const char* message, int rc) {
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return rc;
  db_stream_copy_instance_xerr(instance_of(s), s);
  return db_raster_export(instance_of(s), message, rc);
}

template <class F>
int stream_export(DB_STREAM* s, const char* message, F&& body) {
  int rc = 0;
  try {
    rc = body();
  } catch (const std::bad_alloc&) {
    rc = QO_OUT_OF_MEMORY;
  }
  return stream_failed(s, message, rc);
}

// The raster column of the stream's query: the described raster column of its table (the
// describe-cache entry's, else the one the stream's describe marked).
int query_raster_column(DB_STREAM* s, vyr::cli::StreamRaster& r) {
  if (r.position >= 0 && r.column.rastercolumn_id > 0) return 0;
  const DESC_CACHE_ENTRY* e = s->common.desc_entry;
  int32_t position = -1;
  const VYRWCHAR* name = nullptr;
  if (e && e->raster_column >= 0 && e->raster_column < e->described_count) {
    position = e->raster_column;
    name = e->columns[position].name;
  } else if (s->raster_column >= 0 && s->raster_column_name[0]) {
    position = s->raster_column;
    name = s->raster_column_name;
  }
  if (position < 0 || !s->table_name[0]) return QO_NO_RASTER_COLUMN;
  std::u16string table = vyr::core::wstr(s->table_name);
  if (s->table_owner[0]) table = vyr::core::wstr(s->table_owner) + u"." + table;
  if (s->table_owner[0] && s->table_database[0]) table = vyr::core::wstr(s->table_database) + u"." + table;
  QO_RASTERCOLUMN column{};
  int rc = DB_rastercolumn_get_info_by_name(instance_of(s), s, table.c_str(), name, nullptr, &column);
  if (column.coordref) KxCoordRefFree(column.coordref);
  column.coordref = nullptr;
  if (rc) return rc;
  if (!(column.permissions & QO_PRIV_SELECT)) return QO_NO_PERMISSIONS;
  r.column = column;
  r.position = position;
  s->raster_storage_kind = db_raster_storage_kind(column);
  r.bytes_since_commit = 0;
  r.commit_threshold = kTileCommitBytes;
  return 0;
}

// The stream's raster column for writes and pixel reads: set by id, or its query's.
int raster_column(DB_STREAM* s, vyr::cli::StreamRaster& r) {
  if (r.column.rastercolumn_id > 0) return 0;
  return query_raster_column(s, r);
}

const vyr::cli::StreamRasterHost& host();

int rows_per_fetch(const DB_STREAM* s, int64_t size, int32_t* rows) {
  return vyr::cli::stream_raster_rows_per_fetch(host(), s, size, rows);
}

int read_block(vyr::odbc::CliCursor& c, int16_t column, int32_t tile_size, MssStreamRaster& r, const unsigned char** data,
               int32_t* length) {
  return vyr::cli::stream_raster_read_block(host(), c, column, tile_size, r, data, length);
}

// The binary tile SELECT of a constraint: raster, the bands' sequence numbers, the level,
// then the window (first row, last row, first column, last column), in SQL Server's
// spelling of the join and the markers.
std::u16string tile_query_text(const vyr::cli::StreamRaster& r) {
  static constexpr vyr::cli::TileQueryTexts kTexts{
      u"blk.rasterband_id = bnd.rasterband_id", u",? ", u" AND rrd_factor = ?",
      u" AND (row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ? )"};
  return vyr::cli::stream_raster_tile_query_sql(*r.constraint, db_raster_table(r.column, RasterTable::band),
                                                db_raster_table(r.column, RasterTable::block), u"", kTexts);
}

// ST_Raster storage: the tiles of one raster, selected by its bands' ids (its values
// hold the bands; there is no band table to join).
std::u16string st_tile_query_text(const MssStreamRaster& r, size_t bands) {
  const QO_RASTERCONSTRAINT& c = *r.constraint;
  std::u16string sql = u"SELECT rasterband_id, row_nbr, col_nbr, block_data FROM " +
                       db_raster_table(r.column, RasterTable::block) + u" WHERE ";
  if (c.band_count == 1) {
    sql += u"rasterband_id = ? ";
  } else {
    sql += u" (rasterband_id IN (?";
    for (size_t i = 1; i < bands; ++i) sql += u",? ";
    sql += u")) ";
  }
  sql += u" AND rrd_factor = ?";
  if (c.has_window) sql += u" AND (row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ? )";
  if (c.order == 1) sql += u" ORDER BY row_nbr, col_nbr, rasterband_id";
  else if (c.order != -1) sql += u" ORDER BY rasterband_id, row_nbr, col_nbr";
  return sql;
}

// The band ids the constraint names, in its order (all of the raster's bands for none).
// A band number the raster does not have is refused (-66) rather than left unbound.
int st_tile_band_ids(const QO_RASTERCONSTRAINT& c, const std::vector<QO_RASTERBAND>& bands,
                     std::vector<int32_t>* ids) {
  ids->clear();
  if (c.band_count < 1) {
    for (const QO_RASTERBAND& b : bands) ids->push_back(b.rasterband_id);
    return 0;
  }
  if (!c.bands) return QO_INVALID_POINTER;
  for (int32_t k = 0; k < c.band_count; ++k) {
    const QO_RASTERBAND* found = nullptr;
    for (const QO_RASTERBAND& b : bands)
      if (b.sequence_nbr == c.bands[k]) found = &b;
    if (!found) return QO_INVALID_PARAM_VALUE;
    ids->push_back(found->rasterband_id);
  }
  return 0;
}

// A new raster for the ST_Raster tile query: its kept bands and a statement of its own.
int st_tile_query_reset(DB_STREAM* s, MssStreamRaster& r, int32_t raster_id) {
  r.tile_query_ready = false;
  r.tile_read.reset();
  r.tile_bands.clear();
  if (!r.constraint) return QO_INVALID_POINTER;
  // Band ids come from the raster's value, read when its row was fetched on this stream
  // (the latest such row's list).
  const std::vector<QO_RASTERBAND>* kept = nullptr;
  const size_t n = r.raster_band_lists.size();
  for (size_t k = 0; raster_id != 0 && !kept && k < n; ++k) {
    const size_t at = (r.raster_row_index + n - 1 - k) % n;
    if (r.raster_row_ids[at] == raster_id) kept = &r.raster_band_lists[at];
  }
  if (!kept) return QO_RASTER_NOEXIST;
  r.tile_bands = *kept;
  std::vector<int32_t> ids;
  if (int rc = st_tile_band_ids(*r.constraint, r.tile_bands, &ids)) return rc;
  if (ids.empty()) return 0;  // a raster without bands has no tiles
  r.tile_sql = st_tile_query_text(r, ids.size());
  const int16_t count = int16_t(ids.size() + 1 + (r.constraint->has_window ? 4 : 0));
  std::vector<int32_t> pairs;
  for (int16_t i = 0; i < count; ++i) pairs.insert(pairs.end(), {DB_CT_INTEGER, 4});
  if (int rc = r.tile_read.prepareParamsKind(instance_of(s), s, r.tile_sql, count, pairs.data(), true,
                                             kCursorAutocommit))
    return rc;
  int32_t rows = 0;
  if (int rc = rows_per_fetch(s, int64_t(r.query_tile_size) + kStTileRowOverhead, &rows)) return rc;
  r.tile_query_ready = true;
  return 0;
}

int st_tile_fetch(DB_STREAM* s, MssStreamRaster& r, int32_t raster_id, QO_RASTERTILE* tile) {
  if (raster_id != r.tile_raster_id) {
    r.tile_raster_id = raster_id;
    r.tiles_fetched = 0;
    if (int rc = st_tile_query_reset(s, r, raster_id)) {
      r.tile_raster_id = 0;
      MUB_print_vyrerr(instance_of(s)->common.log, VYR_LOG_ERROR, "ST_RasterTileQuery::resetQuery()\n");
      return rc;
    }
  }
  if (r.tile_bands.empty()) return QO_NO_MORE_ROWS;
  if (!r.tile_query_ready) return QO_NOT_SET_UP;
  const QO_RASTERCONSTRAINT& c = *r.constraint;
  vyr::odbc::CliCursor& cur = r.tile_read;
  int rc = 0;
  if (r.tiles_fetched == 0) {
    std::vector<int32_t> ids;
    rc = st_tile_band_ids(c, r.tile_bands, &ids);
    int16_t i = 1;
    for (int32_t id : ids)
      if (rc == 0) rc = cur.setInt(i++, 0, id);
    if (rc == 0) rc = vyr::cli::stream_raster_bind_level_and_window(cur, &i, c);
    if (rc) {
      // A failed bind leaves no statement half-bound: the next fetch builds it again.
      cur.reset();
      r.tile_query_ready = false;
      r.tile_raster_id = 0;
      return rc;
    }
    int32_t rows = 0;
    if ((rc = rows_per_fetch(s, int64_t(r.query_tile_size) + kStTileRowOverhead, &rows)) != 0) return rc;
    rc = cur.executeRowset(rows);
  } else {
    rc = cur.fetch();
  }
  if (rc) {
    r.tiles_fetched = 0;
    return rc;
  }
  int null = 0;
  int32_t row = 0, column = 0;
  if ((rc = cur.getInt(1, &null, &tile->rasterband_id)) || (rc = cur.getInt(2, &null, &row)) ||
      (rc = cur.getInt(3, &null, &column)))
    return rc;
  const QO_RASTERBAND& first = r.tile_bands.front();
  // The block size comes from the stored value: a product that does not fit is refused.
  const int64_t pixels = int64_t(first.block_width) * first.block_height;
  if (pixels < 0 || pixels > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  tile->level = c.level;
  tile->band_types = first.band_types;
  tile->pixels = int32_t(pixels);
  tile->row = row - r.query_row_origin;
  tile->column = column - r.query_col_origin;
  if ((rc = read_block(cur, 4, r.query_tile_size, r, &tile->data, &tile->length)) != 0) return rc;
  ++r.tiles_fetched;
  return 0;
}

// SQL Server's texts on the column's tables.
std::u16string tile_insert_text(const vyr::cli::StreamRaster& r) {
  return u"INSERT INTO " + db_raster_table(r.column, RasterTable::block) +
         u"      (rasterband_id, rrd_factor, row_nbr, col_nbr, block_data)       VALUES (?,?,?,?,?)";
}

std::u16string conflict_text(const vyr::cli::StreamRaster& r) {
  return u"UPDATE " + db_raster_table(r.column, RasterTable::block) +
         u" SET rasterband_id = -rasterband_id WHERE        rasterband_id = ? AND "
         u"rrd_factor = ? AND row_nbr = ? AND col_nbr = ?";
}

std::u16string pixel_text(const vyr::cli::StreamRaster& r) {
  return u"SELECT row_nbr, col_nbr, block_data FROM " + db_raster_table(r.column, RasterTable::block) +
         u" WHERE  rasterband_id = ? AND  rrd_factor = ? AND row_nbr >= ? AND "
         u"row_nbr <= ? AND col_nbr >= ? AND  col_nbr <= ? ";
}

std::u16string band_text(const vyr::cli::StreamRaster& r) {
  return u"SELECT " + std::u16string(kBandColumns) + u" FROM " + db_raster_table(r.column, RasterTable::band) +
         u" WHERE raster_id IN (?) ORDER BY raster_id, sequence_nbr";
}

vyr::cli::StreamRaster* host_raster(DB_STREAM* s) { return db_stream_raster(s); }
int32_t buffer_setting(const DB_STREAM* s) { return s->settings.rasterbufsize; }
int32_t max_array_size(const DB_STREAM* s) { return s->settings.maxarraysize; }
int32_t rowset_size(const DB_STREAM* s) { return s->rowset_size; }
int32_t swap_operation_mode(DB_STREAM* s, int32_t mode) {
  const int32_t had = s->operation_mode;
  s->operation_mode = mode;
  return had;
}
bool in_user_transaction(DB_INSTANCE* inst) { return db_trans_in_user_transaction(inst) != 0; }

const vyr::cli::StreamRasterHost& host() {
  static const vyr::cli::StreamRasterHost h{
      host_raster,   raster_column,       buffer_setting,     max_array_size, rowset_size,
      swap_operation_mode, db_cursor_read_long_value, in_user_transaction, db_trans_commit_or_restart,
      tile_query_text, tile_insert_text, conflict_text,     pixel_text,     band_text,
  };
  return h;
}

int tile_fetch(DB_STREAM* s, int32_t raster_id, QO_RASTERTILE* tile) {
  MssStreamRaster* rp = db_stream_raster(s);
  if (!rp) return QO_OUT_OF_MEMORY;
  MssStreamRaster& r = *rp;
  if (r.position < 0) return QO_NO_RASTER_COLUMN;
  if (db_raster_storage_kind(r.column) == kRasterKindStRaster) return st_tile_fetch(s, r, raster_id, tile);
  return vyr::cli::stream_raster_tile_fetch(host(), s, r, raster_id, kTileRowOverhead, tile);
}

}  // namespace

namespace {

size_t take_row_entry(const DB_STREAM* stream, MssStreamRaster& r) {
  return vyr::cli::stream_raster_take_row_entry(host(), stream, r);
}

}  // namespace

int db_st_raster_read_row_value(DB_STREAM* stream, const uint8_t* bytes, size_t length, bool null,
                                int32_t rastercolumn_id, size_t* row) {
  *row = 0;
  MssStreamRaster* r = db_stream_raster(stream);
  if (!r) return QO_OUT_OF_MEMORY;
  try {
    const size_t at = take_row_entry(stream, *r);
    *row = at;
    if (null) return 0;
    StRasterValue value;
    if (int rc = db_st_raster_read_value(bytes, length, rastercolumn_id, &value)) return rc;
    r->raster_row_ids[at] = value.raster_id;
    r->raster_band_lists[at] = std::move(value.bands);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int ST_RasterQuery::readValue(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t column, size_t* row) {
  *row = 0;
  MssStreamRaster* r = db_stream_raster(stream);
  if (!r) return QO_OUT_OF_MEMORY;
  try {
    std::vector<uint8_t> bytes;
    bool is_null = false;
    int rc = db_cursor_read_long_value(cursor, column, &bytes, &is_null);
    // A value that could not be read leaves the row without a raster.
    const int parsed =
        db_st_raster_read_row_value(stream, bytes.data(), bytes.size(), is_null || rc != 0, r->column.rastercolumn_id, row);
    return rc ? rc : parsed;
  } catch (const std::bad_alloc&) {
    size_t ignored = 0;
    db_st_raster_read_row_value(stream, nullptr, 0, true, r->column.rastercolumn_id, &ignored);
    *row = ignored;
    return QO_OUT_OF_MEMORY;
  }
}

int VyrRasterBandQuery::fetchBands(DB_STREAM* stream, int32_t raster_id, size_t* row) {
  return vyr::cli::stream_raster_fetch_bands(host(), stream, raster_id, row);
}

int db_raster_copy_row_bands(DB_STREAM* stream, size_t row, QO_RASTERATTR* value, int* null) {
  return vyr::cli::stream_raster_copy_row_bands(host(), stream, row, value, null);
}

int db_stream_raster_keep_value(DB_STREAM* stream, const uint8_t* bytes, size_t length, bool null,
                                int32_t rastercolumn_id, int32_t* raster_id, std::vector<QO_RASTERBAND>* bands) {
  *raster_id = 0;
  if (bands) bands->clear();
  size_t row = 0;
  const int rc = db_st_raster_read_row_value(stream, bytes, length, null, rastercolumn_id, &row);
  MssStreamRaster* r = stream->raster;
  if (!r) return rc ? rc : QO_OUT_OF_MEMORY;
  if (row < r->raster_row_ids.size()) {
    r->raster_row_index = row + 1;
    *raster_id = r->raster_row_ids[row];
    try {
      if (bands && rc == 0) *bands = r->raster_band_lists[row];
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
  }
  return rc;
}

namespace {

// A fetched row's raster column into the caller's raster value record with its bands:
// binary storage's from the band table by the row's raster id; an ST_Raster value holds
// them, and they stay with the stream (for the tile query of that raster).
int read_row_raster(DB_STREAM* s, vyr::odbc::CliCursor* c, int16_t column, QO_RASTERATTR* value, int* null) {
  value->raster_id = 0;
  value->band_count = 0;
  MssStreamRaster* r = db_stream_raster(s);
  if (!r) return QO_OUT_OF_MEMORY;
  if (int rc = raster_column(s, *r)) return rc;
  size_t row = 0;
  int rc = 0;
  if (db_raster_storage_kind(r->column) != kRasterKindStRaster) {
    int id_null = 0;
    int32_t id = 0;
    if ((rc = c->getInt(column, &id_null, &id)) != 0) return rc;
    rc = VyrRasterBandQuery::fetchBands(s, id_null ? 0 : id, &row);
  } else {
    rc = ST_RasterQuery::readValue(s, c, column, &row);
  }
  if (rc != 0 && rc != QO_ST_RASTER_VALUE_INVALID)
    MUB_print_vyrerr(instance_of(s)->common.log, VYR_LOG_ERROR, "RasterBandQuery::getBands()\n");
  // The row's entry goes on to the next row also when its value was refused.
  const int copied = db_raster_copy_row_bands(s, row, value, null);
  return rc ? rc : copied;
}

const bool raster_reader_set = (db_stream_set_raster_value_reader(&read_row_raster), true);

}  // namespace

MssStreamRaster* db_stream_raster(DB_STREAM* stream) {
  if (!stream->raster) {
    stream->raster = new (std::nothrow) MssStreamRaster();
    if (!stream->raster) return nullptr;
    stream->raster_release = &release_raster;
  }
  return stream->raster;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

// The block tables find the raster by the band: the raster id is not needed.
int DB_execute_insert_tile(DB_STREAM* stream, int32_t, int32_t rasterband_id, int32_t level, int32_t row,
                           int32_t column, unsigned char* data, int32_t length) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return stream_export(stream, "DB_execute_insert_tile() error %d\n",
                       [&] {
                         return vyr::cli::stream_raster_tile_insert(host(), stream, rasterband_id, level, row, column,
                                                                    data, length);
                       });
}

int DB_stream_save_conflict_tile(DB_STREAM* stream, const QO_RASTERTILE* tile) {
  if (!stream || !stream->common.instance || !tile) return QO_INVALID_POINTER;
  return stream_export(stream, "DB_rasterband_save_confilict_tile() error %d\n",
                       [&] { return vyr::cli::stream_raster_conflict_tile(host(), stream, tile); });
}

int DB_stream_get_rastercolumn_id(DB_STREAM* stream, int32_t* rastercolumn_id) {
  if (!rastercolumn_id) return QO_INVALID_POINTER;
  *rastercolumn_id = 0;
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return stream_export(stream, "DB_stream_get_rastercolumn_id() error %d\n", [&] {
    MssStreamRaster* r = db_stream_raster(stream);
    if (!r) return int(QO_OUT_OF_MEMORY);
    // The query's raster column is read from its description when first asked for.
    const int rc = raster_column(stream, *r);
    if (rc == QO_NO_RASTER_COLUMN) return 0;
    if (rc == 0) *rastercolumn_id = r->column.rastercolumn_id;
    return rc;
  });
}

int DB_stream_set_rastercolumn_id(DB_STREAM* stream, int32_t rastercolumn_id) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return stream_export(stream, "DB_stream_set_rastercolumn_id() error %d\n", [&] {
    MssStreamRaster* r = db_stream_raster(stream);
    if (!r) return int(QO_OUT_OF_MEMORY);
    QO_RASTERCOLUMN column{};
    if (int rc = db_raster_column_by_id(stream->common.instance, rastercolumn_id, &column)) return rc;
    vyr::cli::stream_raster_use_column(*r, column);
    stream->raster_storage_kind = db_raster_storage_kind(column);
    return 0;
  });
}

int DB_stream_query_pixel_data(DB_STREAM* stream, void*, int32_t rasterband_id, int32_t level,
                               const QO_TILE_WINDOW* window, int32_t column_origin, int32_t row_origin,
                               int32_t tile_size, void*, int32_t secondary) {
  if (!stream || !stream->common.instance || !window) return QO_INVALID_POINTER;
  return stream_export(stream, "DB_stream_query_pixel_data() error %d\n", [&] {
    return vyr::cli::stream_raster_pixel_query(host(), stream, rasterband_id, level, *window, column_origin, row_origin,
                                               tile_size, secondary, kPixelRowOverhead);
  });
}

int DB_stream_next_pixel_data(DB_STREAM* stream, QO_PIXELBLOCK_DATA* block) {
  if (!stream || !stream->common.instance || !block) return QO_INVALID_POINTER;
  std::memset(block, 0, sizeof *block);
  const int rc = stream_export(stream, "DB_stream_next_pixel_data() error %d\n", [&] {
    return vyr::cli::stream_raster_pixel_next(host(), stream, stream->raster, kPixelRowOverhead, block);
  });
  if (rc) std::memset(block, 0, sizeof *block);
  return rc;
}

int DB_stream_set_raster_constraint(DB_STREAM* stream, QO_RASTERCONSTRAINT* constraint, int32_t column_origin,
                                    int32_t row_origin, int32_t tile_size) {
  if (!stream || !stream->common.instance) {
    clntRasterConstraint::handleFree(constraint);
    return QO_INVALID_POINTER;
  }
  MssStreamRaster* r = db_stream_raster(stream);
  if (!r) {
    clntRasterConstraint::handleFree(constraint);
    return QO_OUT_OF_MEMORY;
  }
  vyr::cli::stream_raster_set_constraint(*r, constraint, column_origin, row_origin, tile_size);
  return 0;
}

int DB_stream_init_raster_query(DB_STREAM* stream) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return stream_export(stream, "RasterTileQuery::initialize()\n", [&] {
    MssStreamRaster* r = db_stream_raster(stream);
    if (!r) return int(QO_OUT_OF_MEMORY);
    if (int rc = query_raster_column(stream, *r)) return rc;
    if (db_raster_storage_kind(r->column) == kRasterKindStRaster) {
      // Each raster gets a statement of its own at its first fetch.
      if (!r->constraint) return int(QO_INVALID_POINTER);
      r->tile_raster_id = 0;
      r->tile_query_ready = false;
      return 0;
    }
    return vyr::cli::stream_raster_tile_prepare(host(), stream, *r, kTileRowOverhead);
  });
}

int DB_stream_fetch_tile(DB_STREAM* stream, int32_t raster_id, QO_RASTERTILE* tile) {
  if (!stream || !stream->common.instance || !tile) return QO_INVALID_POINTER;
  std::memset(tile, 0, sizeof *tile);
  const int rc = stream_export(stream, "DB_stream_fetch_tile error %d\n", [&] { return tile_fetch(stream, raster_id, tile); });
  if (rc) std::memset(tile, 0, sizeof *tile);
  return rc;
}

}  // extern "C"
