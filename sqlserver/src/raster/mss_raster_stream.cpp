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
constexpr int32_t kMaxValueBands = 250;
constexpr int32_t kDefaultRasterBuffer = 204800;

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
int query_raster_column(DB_STREAM* s, MssStreamRaster& r) {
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
  s->raster_storage_kind = db_raster_kind(column);
  r.bytes_since_commit = 0;
  r.commit_threshold = kTileCommitBytes;
  return 0;
}

// The stream's raster column for writes and pixel reads: set by id, or its query's.
int raster_column(DB_STREAM* s, MssStreamRaster& r) {
  if (r.column.rastercolumn_id > 0) return 0;
  return query_raster_column(s, r);
}

int32_t raster_buffer_size(const DB_STREAM* s) {
  return s->settings.rasterbufsize > 0 ? s->settings.rasterbufsize : kDefaultRasterBuffer;
}

// Rows per execution for tiles of up to `size` bytes: the stream's four raster buffers
// of them, at least one; -294 when one tile does not fit the raster buffer.
int rows_per_fetch(const DB_STREAM* s, int64_t size, int32_t* rows) {
  const int64_t buffer = raster_buffer_size(s);
  if (size < 0 || buffer < size) return QO_ROW_TOO_LARGE;
  const int64_t n = size > 0 ? 4 * buffer / size : 1;
  *rows = int32_t(n < 1 ? 1 : n > 250 ? 250 : n);
  return 0;
}

// The block of the current row's column: its payload behind the 4-byte prefix. -294 for
// a block above the tile size asked for, -295 for one that does not match its prefix.
int read_block(vyr::odbc::CliCursor& c, int16_t column, int32_t tile_size, MssStreamRaster& r, const unsigned char** data,
               int32_t* length) {
  bool null = false;
  if (int rc = db_cursor_read_long_value(&c, column, &r.block, &null)) return rc;
  if (null) r.block.clear();
  if (tile_size > 0 && int64_t(r.block.size()) > int64_t(tile_size) + 4) return QO_ROW_TOO_LARGE;
  if (int rc = vyr::common::db_tile_payload_length(r.block.data(), int64_t(r.block.size()), length)) return rc;
  *data = r.block.data() + 4;
  return 0;
}

// The binary tile SELECT of a constraint: raster, the bands' sequence numbers, the level,
// then the window (first row, last row, first column, last column).
std::u16string tile_query_text(const MssStreamRaster& r) {
  const QO_RASTERCONSTRAINT& c = *r.constraint;
  std::u16string sql = u"SELECT blk.rasterband_id, rrd_factor, row_nbr, col_nbr, band_types, "
                       u"block_width*block_height, block_data FROM " +
                       db_raster_table(r.column, RasterTable::band) + u" bnd, " +
                       db_raster_table(r.column, RasterTable::block) +
                       u" blk WHERE blk.rasterband_id = bnd.rasterband_id AND raster_id = ? ";
  if (c.band_count == 1) {
    sql += u"AND sequence_nbr = ? ";
  } else if (c.band_count > 1) {
    sql += u"AND (sequence_nbr IN (?";
    for (int32_t i = 1; i < c.band_count; ++i) sql += u",? ";
    sql += u")) ";
  }
  sql += u" AND rrd_factor = ?";
  if (c.has_window) sql += u" AND (row_nbr >= ? AND row_nbr <= ? AND col_nbr >= ? AND col_nbr <= ? )";
  if (c.order == 1) sql += u" ORDER BY row_nbr, col_nbr, sequence_nbr";
  else if (c.order != -1) sql += u" ORDER BY sequence_nbr, row_nbr, col_nbr";
  return sql;
}

int tile_query_prepare(DB_STREAM* s, MssStreamRaster& r) {
  if (!r.constraint) return QO_INVALID_POINTER;
  const QO_RASTERCONSTRAINT& c = *r.constraint;
  if (c.band_count > 0 && !c.bands) return QO_INVALID_POINTER;
  const int32_t bands = c.band_count > 0 ? c.band_count : 0;
  const int16_t count = int16_t(1 + bands + 1 + (c.has_window ? 4 : 0));
  std::vector<int32_t> pairs;
  for (int16_t i = 0; i < count; ++i) pairs.insert(pairs.end(), {DB_CT_INTEGER, 4});
  if (r.tile_sql.empty()) r.tile_sql = tile_query_text(r);
  r.tile_read.reset();
  if (int rc = r.tile_read.prepareParamsKind(instance_of(s), s, r.tile_sql, count, pairs.data(), true,
                                             kCursorAutocommit))
    return rc;
  int32_t rows = 0;
  if (int rc = rows_per_fetch(s, int64_t(r.query_tile_size) + kTileRowOverhead, &rows)) return rc;
  r.tile_raster_id = 0;
  r.tiles_fetched = 0;
  r.tile_query_ready = true;
  return 0;
}

// The pyramid level and, for a windowed constraint, its rows and columns, from marker *i on.
int bind_level_and_window(vyr::odbc::CliCursor& cur, int16_t* i, const QO_RASTERCONSTRAINT& c) {
  int rc = cur.setInt((*i)++, 0, c.level);
  if (rc == 0 && c.has_window) {
    const int32_t window[] = {c.window[1], c.window[3], c.window[0], c.window[2]};
    for (int32_t v : window)
      if (rc == 0) rc = cur.setInt((*i)++, 0, v);
  }
  return rc;
}

int tile_query_bind(DB_STREAM* s, MssStreamRaster& r, int32_t raster_id) {
  const QO_RASTERCONSTRAINT& c = *r.constraint;
  vyr::odbc::CliCursor& cur = r.tile_read;
  int16_t i = 1;
  int rc = cur.setInt(i++, 0, raster_id);
  for (int32_t b = 0; rc == 0 && b < c.band_count; ++b) rc = cur.setInt(i++, 0, c.bands[b]);
  if (rc == 0) rc = bind_level_and_window(cur, &i, c);
  if (rc) {
    // A failed bind leaves no statement half-bound for the next raster.
    cur.reset();
    r.tile_query_ready = false;
  }
  (void)s;
  return rc;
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
    if (rc == 0) rc = bind_level_and_window(cur, &i, c);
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

int tile_fetch(DB_STREAM* s, int32_t raster_id, QO_RASTERTILE* tile) {
  MssStreamRaster* rp = db_stream_raster(s);
  if (!rp) return QO_OUT_OF_MEMORY;
  MssStreamRaster& r = *rp;
  if (r.position < 0) return QO_NO_RASTER_COLUMN;
  if (db_raster_kind(r.column) == kRasterKindStRaster) return st_tile_fetch(s, r, raster_id, tile);
  if (!r.tile_query_ready) return QO_NOT_SET_UP;
  if (raster_id != r.tile_raster_id) {
    r.tile_raster_id = raster_id;
    r.tiles_fetched = 0;
  }
  int rc = 0;
  if (r.tiles_fetched == 0) {
    if ((rc = tile_query_bind(s, r, raster_id)) != 0) return rc;
    int32_t rows = 0;
    if ((rc = rows_per_fetch(s, int64_t(r.query_tile_size) + kTileRowOverhead, &rows)) != 0) return rc;
    rc = r.tile_read.executeRowset(rows);
  } else {
    rc = r.tile_read.fetch();
  }
  if (rc) {
    r.tiles_fetched = 0;
    return rc;
  }
  int null = 0;
  int32_t row = 0, column = 0;
  vyr::odbc::CliCursor& c = r.tile_read;
  if ((rc = c.getInt(1, &null, &tile->rasterband_id)) || (rc = c.getInt(2, &null, &tile->level)) ||
      (rc = c.getInt(3, &null, &row)) || (rc = c.getInt(4, &null, &column)) ||
      (rc = c.getInt(5, &null, &tile->band_types)) || (rc = c.getInt(6, &null, &tile->pixels)))
    return rc;
  tile->row = row - r.query_row_origin;
  tile->column = column - r.query_col_origin;
  if ((rc = read_block(c, 7, r.query_tile_size, r, &tile->data, &tile->length)) != 0) return rc;
  ++r.tiles_fetched;
  return 0;
}

int tile_insert(DB_STREAM* s, int32_t band, int32_t level, int32_t row, int32_t column, unsigned char* data,
                int32_t length) {
  MssStreamRaster* rp = db_stream_raster(s);
  if (!rp) return QO_OUT_OF_MEMORY;
  MssStreamRaster& r = *rp;
  if (int rc = raster_column(s, r)) return rc;
  DB_INSTANCE* inst = instance_of(s);
  const bool in_user_transaction = db_trans_in_user_transaction(inst);
  if (length == 0) {
    // Nothing to write: what is pending commits, outside a user transaction.
    if (in_user_transaction || r.bytes_since_commit == 0 || r.commit_threshold == INT64_MAX) return 0;
    r.bytes_since_commit = 0;
    return db_trans_commit_or_restart(inst);
  }
  if (length < 0 || !data || length > INT32_MAX - 4) return QO_INVALID_PARAM_VALUE;
  if (!r.tile_insert_ready) {
    const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4,
                             DB_CT_BLOB,    2147483647};
    if (int rc = r.tile_insert.prepareParamsKind(
            inst, s,
            u"INSERT INTO " + db_raster_table(r.column, RasterTable::block) +
                u"      (rasterband_id, rrd_factor, row_nbr, col_nbr, block_data)       VALUES (?,?,?,?,?)",
            5, pairs, false, kCursorPrimary))
      return rc;
    r.tile_insert_ready = true;
  }
  vyr::common::db_tile_write_prefix(data, length);
  vyr::odbc::CliCursor& c = r.tile_insert;
  int rc = c.setInt(1, 0, band);
  if (rc == 0) rc = c.setInt(2, 0, level);
  if (rc == 0) rc = c.setInt(3, 0, row);
  if (rc == 0) rc = c.setInt(4, 0, column);
  if (rc == 0) rc = c.setBlob(5, 0, length + 4, data);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc || in_user_transaction || r.commit_threshold == INT64_MAX) return rc;
  r.bytes_since_commit += int64_t(length) + 4;
  if (r.bytes_since_commit < r.commit_threshold) return 0;
  r.bytes_since_commit = 0;
  return db_trans_commit_or_restart(inst);
}

int conflict_tile(DB_STREAM* s, const QO_RASTERTILE* tile) {
  MssStreamRaster* rp = db_stream_raster(s);
  if (!rp) return QO_OUT_OF_MEMORY;
  MssStreamRaster& r = *rp;
  if (int rc = raster_column(s, r)) return rc;
  vyr::odbc::CliCursor& c = r.conflict;
  if (!r.conflict_ready) {
    const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
    if (int rc = c.prepareParamsKind(instance_of(s), s,
                                     u"UPDATE " + db_raster_table(r.column, RasterTable::block) +
                                         u" SET rasterband_id = -rasterband_id WHERE        rasterband_id = ? AND "
                                         u"rrd_factor = ? AND row_nbr = ? AND col_nbr = ?",
                                     4, pairs, false, kCursorPrimary))
      return rc;
    r.conflict_ready = true;
  }
  int rc = c.setInt(1, 0, tile->rasterband_id);
  if (rc == 0) rc = c.setInt(2, 0, 0);
  if (rc == 0) rc = c.setInt(3, 0, tile->row);
  if (rc == 0) rc = c.setInt(4, 0, tile->column);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc) {
    c.reset();
    r.conflict_ready = false;
  }
  return rc;
}

int pixel_query(DB_STREAM* s, int32_t band, int32_t level, const QO_TILE_WINDOW& window, int32_t column_origin,
                int32_t row_origin, int32_t tile_size, int32_t secondary) {
  MssStreamRaster* rp = db_stream_raster(s);
  if (!rp) return QO_OUT_OF_MEMORY;
  MssStreamRaster& r = *rp;
  if (int rc = raster_column(s, r)) return rc;
  if (tile_size < 0) return QO_INVALID_PARAM_VALUE;
  int32_t rows = 0;
  if (int rc = rows_per_fetch(s, int64_t(tile_size) + kPixelRowOverhead, &rows)) return rc;
  int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  if (int rc = db_raster_window_bound(window.min_col, &c0)) return rc;
  if (int rc = db_raster_window_bound(window.min_row, &r0)) return rc;
  if (int rc = db_raster_window_bound(window.max_col, &c1)) return rc;
  if (int rc = db_raster_window_bound(window.max_row, &r1)) return rc;
  r.col_origin = column_origin;
  r.row_origin = row_origin;
  r.level = level;
  r.band_id = band;
  // At level 0 the window is given relative to the origins.
  if (level == 0) c0 += column_origin, c1 += column_origin, r0 += row_origin, r1 += row_origin;
  r.first_col = c0, r.last_col = c1, r.first_row = r0, r.last_row = r1;
  if (tile_size > r.pixel_tile_size) r.pixel_tile_size = tile_size;
  r.pixel_fetched = 0;
  if (r.pixel_ready) return 0;
  DB_INSTANCE* inst = instance_of(s);
  // Outside a user transaction a caller may ask for a connection of the pixel reads' own.
  const int32_t kind = secondary && !db_trans_in_user_transaction(inst) ? kCursorAutocommit : kCursorPrimary;
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4,
                           DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
  const int32_t mode = s->operation_mode;
  s->operation_mode = 3;
  int rc = r.pixel_read.prepareParamsKind(inst, s,
                                          u"SELECT row_nbr, col_nbr, block_data FROM " +
                                              db_raster_table(r.column, RasterTable::block) +
                                              u" WHERE  rasterband_id = ? AND  rrd_factor = ? AND row_nbr >= ? AND "
                                              u"row_nbr <= ? AND col_nbr >= ? AND  col_nbr <= ? ",
                                          6, pairs, true, kind);
  s->operation_mode = mode;
  if (rc) return rc;
  r.pixel_ready = true;
  return 0;
}

int pixel_next(DB_STREAM* s, QO_PIXELBLOCK_DATA* block) {
  MssStreamRaster* r = s->raster;
  if (!r || !r->pixel_ready) return QO_NOT_SET_UP;
  vyr::odbc::CliCursor& c = r->pixel_read;
  int rc = 0;
  if (r->pixel_fetched == 0) {
    const int32_t values[] = {r->band_id, r->level, r->first_row, r->last_row, r->first_col, r->last_col};
    for (int16_t i = 0; rc == 0 && i < 6; ++i) rc = c.setInt(int16_t(i + 1), 0, values[i]);
    int32_t rows = 0;
    if (rc == 0) rc = rows_per_fetch(s, int64_t(r->pixel_tile_size) + kPixelRowOverhead, &rows);
    if (rc == 0) rc = c.executeRowset(rows);
  } else {
    rc = c.fetch();
  }
  if (rc) {
    r->pixel_fetched = 0;
    return rc;
  }
  int null = 0;
  int32_t row = 0, column = 0;
  if ((rc = c.getInt(1, &null, &row)) || (rc = c.getInt(2, &null, &column))) return rc;
  if (r->level == 0) row -= r->row_origin, column -= r->col_origin;
  if ((rc = read_block(c, 3, r->pixel_tile_size, *r, &block->data, &block->length)) != 0) return rc;
  block->row = row;
  block->column = column;
  ++r->pixel_fetched;
  return 0;
}

}  // namespace

namespace {

// The entry the row being fetched takes (the first again after the last), emptied.
size_t take_row_entry(const DB_STREAM* stream, MssStreamRaster& r) {
  const int32_t setting = stream->settings.maxarraysize;
  const size_t entries = size_t(setting > 0 && setting < kMaxValueBands ? setting : kMaxValueBands);
  if (r.raster_band_lists.size() != entries) {
    r.raster_band_lists.assign(entries, {});
    r.raster_row_ids.assign(entries, 0);
    r.raster_row_index = 0;
  }
  if (r.raster_row_index >= entries) r.raster_row_index = 0;
  const size_t at = r.raster_row_index;
  r.raster_row_ids[at] = 0;
  r.raster_band_lists[at].clear();
  return at;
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
  *row = 0;
  MssStreamRaster* r = db_stream_raster(stream);
  if (!r) return QO_OUT_OF_MEMORY;
  try {
    const size_t at = take_row_entry(stream, *r);
    *row = at;
    r->raster_row_ids[at] = raster_id;
    if (raster_id <= 0) return 0;
    // One statement per raster column, prepared at its first row and kept.
    const std::u16string sql = u"SELECT " + std::u16string(kBandColumns) + u" FROM " +
                               db_raster_table(r->column, RasterTable::band) +
                               u" WHERE raster_id IN (?) ORDER BY raster_id, sequence_nbr";
    vyr::odbc::CliCursor& c = r->band_read;
    if (r->band_sql != sql) {
      r->band_sql.clear();
      c.reset();
      const int32_t pair[] = {DB_CT_INTEGER, 4};
      if (int rc = c.prepareParamsKind(instance_of(stream), stream, sql, 1, pair, true, kCursorDefault)) return rc;
      r->band_sql = sql;
    }
    int rc = c.setInt(1, 0, raster_id);
    const int32_t rows = stream->rowset_size > 0 && stream->rowset_size < 250 ? stream->rowset_size : 250;
    std::vector<QO_RASTERBAND>& list = r->raster_band_lists[at];
    QO_RASTERBAND band{};
    for (rc = rc ? rc : c.executeRowset(rows); rc == 0; rc = c.fetch()) {
      if ((rc = db_rasterband_read_row(c, &band)) != 0) break;
      band.rastercolumn_id = r->column.rastercolumn_id;
      list.push_back(band);
    }
    if (rc == QO_NO_MORE_ROWS) return 0;
    // A row whose bands could not be read keeps none.
    list.clear();
    return rc;
  } catch (const std::bad_alloc&) {
    if (*row < r->raster_band_lists.size()) r->raster_band_lists[*row].clear();
    return QO_OUT_OF_MEMORY;
  }
}

int db_raster_copy_row_bands(DB_STREAM* stream, size_t row, QO_RASTERATTR* value, int* null) {
  MssStreamRaster* r = db_stream_raster(stream);
  if (!r) return QO_OUT_OF_MEMORY;
  const bool listed = row < r->raster_band_lists.size();
  const std::vector<QO_RASTERBAND> none;
  const std::vector<QO_RASTERBAND>& list = listed ? r->raster_band_lists[row] : none;
  const int32_t id = listed ? r->raster_row_ids[row] : 0;
  const int32_t count = int32_t(list.size());
  if (value->band_capacity < count) {
    void* grown = std::realloc(value->bands, sizeof(QO_RASTERBAND) * size_t(count));
    if (!grown) return QO_OUT_OF_MEMORY;
    value->bands = static_cast<QO_RASTERBAND*>(grown);
    value->band_capacity = count;
  }
  if (count > 0) std::memcpy(value->bands, list.data(), sizeof(QO_RASTERBAND) * size_t(count));
  value->band_count = count;
  value->raster_id = id;
  if (null) *null = id == 0 ? 1 : 0;
  r->raster_row_index = row + 1;
  return 0;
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
  if (db_raster_kind(r->column) != kRasterKindStRaster) {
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
                       [&] { return tile_insert(stream, rasterband_id, level, row, column, data, length); });
}

int DB_stream_save_conflict_tile(DB_STREAM* stream, const QO_RASTERTILE* tile) {
  if (!stream || !stream->common.instance || !tile) return QO_INVALID_POINTER;
  return stream_export(stream, "DB_rasterband_save_confilict_tile() error %d\n",
                       [&] { return conflict_tile(stream, tile); });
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
    // Another column's statements no longer serve.
    if (r->column.rastercolumn_id != column.rastercolumn_id) {
      r->tile_insert.reset();
      r->conflict.reset();
      r->pixel_read.reset();
      r->tile_insert_ready = r->conflict_ready = r->pixel_ready = false;
    }
    r->column = column;
    r->position = -1;
    stream->raster_storage_kind = db_raster_kind(column);
    // The tiles of a raster operation commit or roll back with its row, never on their own.
    r->bytes_since_commit = 0;
    r->commit_threshold = INT64_MAX;
    return 0;
  });
}

int DB_stream_query_pixel_data(DB_STREAM* stream, void*, int32_t rasterband_id, int32_t level,
                               const QO_TILE_WINDOW* window, int32_t column_origin, int32_t row_origin,
                               int32_t tile_size, void*, int32_t secondary) {
  if (!stream || !stream->common.instance || !window) return QO_INVALID_POINTER;
  return stream_export(stream, "DB_stream_query_pixel_data() error %d\n", [&] {
    return pixel_query(stream, rasterband_id, level, *window, column_origin, row_origin, tile_size, secondary);
  });
}

int DB_stream_next_pixel_data(DB_STREAM* stream, QO_PIXELBLOCK_DATA* block) {
  if (!stream || !stream->common.instance || !block) return QO_INVALID_POINTER;
  std::memset(block, 0, sizeof *block);
  const int rc = stream_export(stream, "DB_stream_next_pixel_data() error %d\n", [&] { return pixel_next(stream, block); });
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
  if (!vyr::common::db_tile_constraint_replace(&r->constraint, constraint)) r->tile_sql.clear();
  r->tile_query_ready = false;
  r->query_col_origin = column_origin;
  r->query_row_origin = row_origin;
  r->query_tile_size = tile_size;
  return 0;
}

int DB_stream_init_raster_query(DB_STREAM* stream) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  return stream_export(stream, "RasterTileQuery::initialize()\n", [&] {
    MssStreamRaster* r = db_stream_raster(stream);
    if (!r) return int(QO_OUT_OF_MEMORY);
    if (int rc = query_raster_column(stream, *r)) return rc;
    if (db_raster_kind(r->column) == kRasterKindStRaster) {
      // Each raster gets a statement of its own at its first fetch.
      if (!r->constraint) return int(QO_INVALID_POINTER);
      r->tile_raster_id = 0;
      r->tile_query_ready = false;
      return 0;
    }
    return tile_query_prepare(stream, *r);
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
