#include "vyr/cli/raster_store/stream_raster.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vyr/backend/stream_query.h"
#include "vyr/column_def.h"
#include "vyr/common/raster_tiles.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/raster.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

constexpr int32_t kMaxValueBands = 250;
constexpr int32_t kDefaultRasterBuffer = 204800;

DB_INSTANCE* instance_of(DB_STREAM* s) { return common_state(s)->instance; }

int32_t raster_buffer_size(const StreamRasterHost& host, const DB_STREAM* s) {
  const int32_t setting = host.buffer_setting(s);
  return setting > 0 ? setting : kDefaultRasterBuffer;
}

int tile_query_bind(StreamRaster& r, int32_t raster_id) {
  const QO_RASTERCONSTRAINT& c = *r.constraint;
  vyr::odbc::CliCursor& cur = r.tile_read;
  int16_t i = 1;
  int rc = cur.setInt(i++, 0, raster_id);
  for (int32_t b = 0; rc == 0 && b < c.band_count; ++b) rc = cur.setInt(i++, 0, c.bands[b]);
  if (rc == 0) rc = stream_raster_bind_level_and_window(cur, &i, c);
  if (rc) {
    // A failed bind leaves no statement half-bound for the next raster.
    cur.reset();
    r.tile_query_ready = false;
  }
  return rc;
}

}  // namespace

int rasterband_read_row(vyr::odbc::CliCursor& c, QO_RASTERBAND* out) {
  std::memset(out, 0, sizeof *out);
  int null = 0;
  int32_t* ints[] = {&out->rasterband_id, &out->sequence_nbr, &out->raster_id, &out->band_flags};
  for (int16_t i = 0; i < 4; ++i)
    if (int rc = c.getInt(int16_t(i + 1), &null, ints[i])) return rc;
  double* ext[] = {&out->eminx, &out->eminy, &out->emaxx, &out->emaxy};
  for (int16_t i = 0; i < 4; ++i)
    if (int rc = c.getDouble(int16_t(i + 5), &null, ext[i])) return rc;
  int32_t* more[] = {&out->cdate, &out->mdate, &out->band_width, &out->band_height, &out->block_width,
                     &out->block_height};
  for (int16_t i = 0; i < 6; ++i)
    if (int rc = c.getInt(int16_t(i + 9), &null, more[i])) return rc;
  if (int rc = c.getDouble(15, &null, &out->block_origin_x)) return rc;
  if (int rc = c.getDouble(16, &null, &out->block_origin_y)) return rc;
  if (int rc = c.getInt(17, &null, &out->band_types)) return rc;
  if (int rc = c.getWString(18, &null, out->name, QO_RASTERBAND_NAME_LEN)) return rc;
  if (null) out->name[0] = 0;
  std::memcpy(out->tag, "RbD", 4);
  return 0;
}

int stream_raster_rows_per_fetch(const StreamRasterHost& host, const DB_STREAM* s, int64_t size, int32_t* rows) {
  const int64_t buffer = raster_buffer_size(host, s);
  if (size < 0 || buffer < size) return QO_ROW_TOO_LARGE;
  const int64_t n = size > 0 ? 4 * buffer / size : 1;
  *rows = int32_t(n < 1 ? 1 : n > 250 ? 250 : n);
  return 0;
}

int stream_raster_read_block(const StreamRasterHost& host, vyr::odbc::CliCursor& c, int16_t column, int32_t tile_size,
                             StreamRaster& r, const unsigned char** data, int32_t* length) {
  bool null = false;
  if (int rc = host.read_long_value(&c, column, &r.block, &null)) return rc;
  if (null) r.block.clear();
  if (tile_size > 0 && int64_t(r.block.size()) > int64_t(tile_size) + 4) return QO_ROW_TOO_LARGE;
  if (int rc = vyr::common::db_tile_payload_length(r.block.data(), int64_t(r.block.size()), length)) return rc;
  *data = r.block.data() + 4;
  return 0;
}

int stream_raster_bind_level_and_window(vyr::odbc::CliCursor& cur, int16_t* i, const QO_RASTERCONSTRAINT& c) {
  int rc = cur.setInt((*i)++, 0, c.level);
  if (rc == 0 && c.has_window) {
    const int32_t window[] = {c.window[1], c.window[3], c.window[0], c.window[2]};
    for (int32_t v : window)
      if (rc == 0) rc = cur.setInt((*i)++, 0, v);
  }
  return rc;
}

int stream_raster_tile_prepare(const StreamRasterHost& host, DB_STREAM* s, StreamRaster& r, int64_t row_overhead) {
  if (!r.constraint) return QO_INVALID_POINTER;
  const QO_RASTERCONSTRAINT& c = *r.constraint;
  if (c.band_count > 0 && !c.bands) return QO_INVALID_POINTER;
  const int32_t bands = c.band_count > 0 ? c.band_count : 0;
  const int16_t count = int16_t(1 + bands + 1 + (c.has_window ? 4 : 0));
  std::vector<int32_t> pairs;
  for (int16_t i = 0; i < count; ++i) pairs.insert(pairs.end(), {DB_CT_INTEGER, 4});
  if (r.tile_sql.empty()) r.tile_sql = host.tile_query_sql(r);
  r.tile_read.reset();
  if (int rc = r.tile_read.prepareParamsKind(instance_of(s), s, r.tile_sql, count, pairs.data(), true, vyr::odbc::kCursorAutocommit))
    return rc;
  int32_t rows = 0;
  if (int rc = stream_raster_rows_per_fetch(host, s, int64_t(r.query_tile_size) + row_overhead, &rows)) return rc;
  r.tile_raster_id = 0;
  r.tiles_fetched = 0;
  r.tile_query_ready = true;
  return 0;
}

int stream_raster_tile_fetch(const StreamRasterHost& host, DB_STREAM* s, StreamRaster& r, int32_t raster_id,
                             int64_t row_overhead, QO_RASTERTILE* tile) {
  if (!r.tile_query_ready) return QO_NOT_SET_UP;
  if (raster_id != r.tile_raster_id) {
    r.tile_raster_id = raster_id;
    r.tiles_fetched = 0;
  }
  int rc = 0;
  if (r.tiles_fetched == 0) {
    if ((rc = tile_query_bind(r, raster_id)) != 0) return rc;
    int32_t rows = 0;
    if ((rc = stream_raster_rows_per_fetch(host, s, int64_t(r.query_tile_size) + row_overhead, &rows)) != 0) return rc;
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
  if ((rc = stream_raster_read_block(host, c, 7, r.query_tile_size, r, &tile->data, &tile->length)) != 0) return rc;
  ++r.tiles_fetched;
  return 0;
}

int stream_raster_tile_insert(const StreamRasterHost& host, DB_STREAM* s, int32_t band, int32_t level, int32_t row,
                              int32_t column, unsigned char* data, int32_t length) {
  StreamRaster* rp = host.raster(s);
  if (!rp) return QO_OUT_OF_MEMORY;
  StreamRaster& r = *rp;
  if (int rc = host.column(s, r)) return rc;
  DB_INSTANCE* inst = instance_of(s);
  const bool in_user_transaction = host.in_user_transaction(inst);
  if (length == 0) {
    // Nothing to write: what is pending commits, outside a user transaction.
    if (in_user_transaction || r.bytes_since_commit == 0 || r.commit_threshold == INT64_MAX) return 0;
    r.bytes_since_commit = 0;
    return host.commit_or_restart(inst);
  }
  if (length < 0 || !data || length > INT32_MAX - 4) return QO_INVALID_PARAM_VALUE;
  if (!r.tile_insert_ready) {
    const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4,
                             DB_CT_BLOB,    2147483647};
    if (int rc = r.tile_insert.prepareParamsKind(inst, s, host.tile_insert_sql(r), 5, pairs, false, vyr::odbc::kCursorPrimary))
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
  return host.commit_or_restart(inst);
}

int stream_raster_conflict_tile(const StreamRasterHost& host, DB_STREAM* s, const QO_RASTERTILE* tile) {
  StreamRaster* rp = host.raster(s);
  if (!rp) return QO_OUT_OF_MEMORY;
  StreamRaster& r = *rp;
  if (int rc = host.column(s, r)) return rc;
  vyr::odbc::CliCursor& c = r.conflict;
  if (!r.conflict_ready) {
    const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
    if (int rc = c.prepareParamsKind(instance_of(s), s, host.conflict_sql(r), 4, pairs, false, vyr::odbc::kCursorPrimary)) return rc;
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

int stream_raster_pixel_query(const StreamRasterHost& host, DB_STREAM* s, int32_t band, int32_t level,
                              const QO_TILE_WINDOW& window, int32_t column_origin, int32_t row_origin,
                              int32_t tile_size, int32_t secondary, int64_t row_overhead) {
  StreamRaster* rp = host.raster(s);
  if (!rp) return QO_OUT_OF_MEMORY;
  StreamRaster& r = *rp;
  if (int rc = host.column(s, r)) return rc;
  if (tile_size < 0) return QO_INVALID_PARAM_VALUE;
  int32_t rows = 0;
  if (int rc = stream_raster_rows_per_fetch(host, s, int64_t(tile_size) + row_overhead, &rows)) return rc;
  int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  if (int rc = vyr::common::db_tile_window_bounds(window, &c0, &r0, &c1, &r1)) return rc;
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
  const int32_t kind = secondary && !host.in_user_transaction(inst) ? vyr::odbc::kCursorAutocommit : vyr::odbc::kCursorPrimary;
  const int32_t pairs[] = {DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4,
                           DB_CT_INTEGER, 4, DB_CT_INTEGER, 4, DB_CT_INTEGER, 4};
  const int32_t mode = host.swap_operation_mode(s, 3);
  int rc = r.pixel_read.prepareParamsKind(inst, s, host.pixel_sql(r), 6, pairs, true, kind);
  host.swap_operation_mode(s, mode);
  if (rc) return rc;
  r.pixel_ready = true;
  return 0;
}

int stream_raster_pixel_next(const StreamRasterHost& host, DB_STREAM* s, StreamRaster* r, int64_t row_overhead,
                             QO_PIXELBLOCK_DATA* block) {
  if (!r || !r->pixel_ready) return QO_NOT_SET_UP;
  vyr::odbc::CliCursor& c = r->pixel_read;
  int rc = 0;
  if (r->pixel_fetched == 0) {
    const int32_t values[] = {r->band_id, r->level, r->first_row, r->last_row, r->first_col, r->last_col};
    for (int16_t i = 0; rc == 0 && i < 6; ++i) rc = c.setInt(int16_t(i + 1), 0, values[i]);
    int32_t rows = 0;
    if (rc == 0) rc = stream_raster_rows_per_fetch(host, s, int64_t(r->pixel_tile_size) + row_overhead, &rows);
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
  if ((rc = stream_raster_read_block(host, c, 3, r->pixel_tile_size, *r, &block->data, &block->length)) != 0)
    return rc;
  block->row = row;
  block->column = column;
  ++r->pixel_fetched;
  return 0;
}

size_t stream_raster_take_row_entry(const StreamRasterHost& host, const DB_STREAM* stream, StreamRaster& r) {
  const int32_t setting = host.max_array_size(stream);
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

int stream_raster_fetch_bands(const StreamRasterHost& host, DB_STREAM* stream, int32_t raster_id, size_t* row) {
  *row = 0;
  StreamRaster* r = host.raster(stream);
  if (!r) return QO_OUT_OF_MEMORY;
  try {
    const size_t at = stream_raster_take_row_entry(host, stream, *r);
    *row = at;
    r->raster_row_ids[at] = raster_id;
    if (raster_id <= 0) return 0;
    // One statement per raster column, prepared at its first row and kept.
    const std::u16string sql = host.band_sql(*r);
    vyr::odbc::CliCursor& c = r->band_read;
    if (r->band_sql != sql) {
      r->band_sql.clear();
      c.reset();
      const int32_t pair[] = {DB_CT_INTEGER, 4};
      if (int rc = c.prepareParamsKind(instance_of(stream), stream, sql, 1, pair, true, vyr::odbc::kCursorDefault)) return rc;
      r->band_sql = sql;
    }
    int rc = c.setInt(1, 0, raster_id);
    const int32_t rowset = host.rowset_size(stream);
    const int32_t rows = rowset > 0 && rowset < 250 ? rowset : 250;
    std::vector<QO_RASTERBAND>& list = r->raster_band_lists[at];
    QO_RASTERBAND band{};
    for (rc = rc ? rc : c.executeRowset(rows); rc == 0; rc = c.fetch()) {
      if ((rc = rasterband_read_row(c, &band)) != 0) break;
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

int stream_raster_copy_row_bands(const StreamRasterHost& host, DB_STREAM* stream, size_t row, QO_RASTERATTR* value,
                                 int* null) {
  StreamRaster* r = host.raster(stream);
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

int stream_raster_row_value(const StreamRowRasterPolicy& p, DB_STREAM* s, int64_t raster_id, void* value,
                            int16_t* indicator) {
  const StreamRasterHost& h = *p.host;
  QO_RASTERATTR ignored{};
  auto* record = value ? static_cast<QO_RASTERATTR*>(value) : &ignored;
  record->raster_id = 0;
  record->band_count = 0;
  if (indicator) *indicator = DB_IND_NULL;
  StreamRaster* r = h.raster(s);
  if (!r) return QO_OUT_OF_MEMORY;
  if (r->column.rastercolumn_id <= 0) {
    QO_RASTERCOLUMN column{};
    if (int rc = p.table_column(s, &column)) return rc;
    r->column = column;
  }
  const bool none = raster_id <= 0 || raster_id > INT32_MAX;
  size_t row = 0;
  const int rc = stream_raster_fetch_bands(h, s, none ? 0 : int32_t(raster_id), &row);
  if (rc != 0) {
    p.take_error(s);
    MUB_print_vyrerr(common_state(instance_of(s))->log, VYR_LOG_ERROR, "RasterBandQuery::getBands()\n");
  }
  int null = 1;
  const int copied = stream_raster_copy_row_bands(h, s, row, record, &null);
  if (indicator) *indicator = rc == 0 && copied == 0 && !null ? DB_IND_VALUE : DB_IND_NULL;
  return rc ? rc : copied;
}

void stream_raster_set_constraint(StreamRaster& r, QO_RASTERCONSTRAINT* constraint, int32_t column_origin,
                                  int32_t row_origin, int32_t tile_size) {
  if (!vyr::common::db_tile_constraint_replace(&r.constraint, constraint)) r.tile_sql.clear();
  r.tile_query_ready = false;
  r.query_col_origin = column_origin;
  r.query_row_origin = row_origin;
  r.query_tile_size = tile_size;
}

void stream_raster_use_column(StreamRaster& r, const QO_RASTERCOLUMN& column) {
  if (r.column.rastercolumn_id != column.rastercolumn_id) {
    r.tile_insert.reset();
    r.conflict.reset();
    r.pixel_read.reset();
    r.tile_insert_ready = r.conflict_ready = r.pixel_ready = false;
  }
  r.column = column;
  r.position = -1;
  r.bytes_since_commit = 0;
  r.commit_threshold = INT64_MAX;
}

}  // namespace vyr::cli
