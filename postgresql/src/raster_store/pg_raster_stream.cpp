// A stream's raster work: finding its raster column, inserting tiles with their length
// prefix, and reading the tiles of one band and level inside a window.
#include "raster_store/pg_raster_stream.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "statement/pg_trans.h"
#include "tables/pg_table_util.h"
#include "vyr/common/raster_tiles.h"
#include "vyr/core/raster.h"

namespace vyr::pg {

namespace {


// Serves the raster work of one stream through a single PgStreamRaster, which is made on first use
// and holds the column, the cursors, the insert count and the tile buffer. A column is chosen
// either by matching a select list or by id; inserts and pixel reads then refuse to run until a
// column id is set. DB_stream_query_pixel_data only prepares and binds, and the first
// DB_stream_next_pixel_data executes. Helpers report errors by throwing an int code, which the
// entry points turn into their return value. Tiles cross the database with a four-byte prefix
// ahead of the payload.
DB_INSTANCE* instance_of(DB_STREAM* stream) { return stream ? stream->common.instance : nullptr; }

PgStreamRaster& raster_of(DB_STREAM* stream) { return db_stream_raster(stream); }

// Capacity only grows. A failed realloc leaves the old block allocated, so the pointer and
// capacity change only after the null check and still describe a valid buffer when this throws.
// Growing may move the block, which ends any data pointer handed out earlier.
void grow_tile_buffer(PgStreamRaster& r, size_t bytes) {
  if (r.tile_capacity >= bytes) return;
  auto* grown = static_cast<unsigned char*>(std::realloc(r.tile_buffer, bytes));
  // The int(...) matters here and in the other throws: a handler written as catch (int) matches
  // only that exact type, with no conversion from an enum or a wider integer.
  if (!grown) throw int(QO_OUT_OF_MEMORY);
  r.tile_buffer = grown;
  r.tile_capacity = bytes;
}

bool names_raster_column(DB_INSTANCE* inst, const VYRWCHAR* selected, const QO_RASTERCOLUMN& c) {
  if (!selected) return false;
  RasterText s(selected);
  if (s == u"*") return true;
  // Splits at the last dot, so "gis.parcels.image" gives column "image" and qualifier
  // "gis.parcels", which has to equal owner.table; "parcels.image" is compared with the bare table
  // name instead. Both sides are lower-cased, and an unqualified name matches on the column alone.
  size_t dot = s.rfind(u'.');
  RasterText column = dot == RasterText::npos ? s : s.substr(dot + 1);
  if (db_lower(column) != db_lower(c.column_name)) return false;
  if (dot == RasterText::npos) return true;
  RasterText qualifier = db_lower(s.substr(0, dot));
  RasterText table = db_lower(c.table_name), owned = db_lower(RasterText(c.owner) + u"." + c.table_name);
  (void)inst;
  return qualifier == table || qualifier == owned;
}

}  // namespace

// The reference stays valid until db_stream_release_raster. Since this throws instead of returning
// a code, call it only where an int exception is caught.
PgStreamRaster& db_stream_raster(DB_STREAM* stream) {
  if (!stream) throw int(QO_INVALID_POINTER);
  if (!stream->rec.raster) {
    stream->rec.raster = new (std::nothrow) PgStreamRaster();
    if (!stream->rec.raster) throw int(QO_OUT_OF_MEMORY);
  }
  return *stream->rec.raster;
}

PgThrowingStatement* db_stream_get_raster_cursor(DB_STREAM* stream, int kind) {
  if (kind < 0 || kind >= kRasterCursorSlots) throw int(QO_INVALID_PARAM_VALUE);
  PgStreamRaster& r = raster_of(stream);
  if (!r.cursors[kind]) {
    r.cursors[kind] = new (std::nothrow) PgThrowingStatement(instance_of(stream));
    if (!r.cursors[kind]) throw int(QO_OUT_OF_MEMORY);
  }
  return r.cursors[kind];
}

// Clearing rec.raster makes a second call harmless, and a later use of the stream starts with a
// fresh raster part. The constraint is released here because the stream owns it.
int db_stream_release_raster(DB_STREAM* stream, int) {
  if (!stream || !stream->rec.raster) return 0;
  PgStreamRaster* r = stream->rec.raster;
  for (PgThrowingStatement*& c : r->cursors) {
    delete c;  // deallocates its prepared statement
    c = nullptr;
  }
  std::free(r->tile_buffer);
  clntRasterConstraint::handleFree(r->constraint);
  delete r;
  stream->rec.raster = nullptr;
  stream->raster_storage = 0;
  return 0;
}

// Does not run through db_raster_entry, hence its own catch. The previous choice is wiped before
// the search, so when no table matches the call still returns 0, with position -1 and no column
// id.
int db_stream_find_raster_column(DB_STREAM* stream, int32_t column_count, const VYRWCHAR* const* columns,
                                 int32_t table_count, const VYRWCHAR* const* tables, int32_t permissions) {
  DB_INSTANCE* inst = instance_of(stream);
  if (!inst || (column_count > 0 && !columns) || (table_count > 0 && !tables)) return QO_INVALID_POINTER;
  try {
    PgStreamRaster& r = raster_of(stream);
    r.column = QO_RASTERCOLUMN{};
    r.position = -1;
    r.storage = 0;
    r.bytes_since_commit = 0;
    r.commit_threshold = kTileCommitBytes;
    const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
    bool found = false;
    for (int32_t t = 0; t < table_count; ++t) {
      DB_REGINFO reg{};
      // A table without a registration, or any table when the hook is absent, is skipped and is
      // not an error.
      if (!hooks.registration_by_name_hook || hooks.registration_by_name_hook(hooks.server_context, tables[t], &reg))
        continue;
      if (!(reg.object_flags & 0x40)) continue;
      QO_RASTERCOLUMN column{};
      if (int rc = DB_rastercolumn_get_info_by_name(inst, stream, tables[t], nullptr, nullptr, &column)) return rc;
      int32_t position = -1;
      for (int32_t i = 0; i < column_count && position < 0; ++i)
        if (names_raster_column(inst, columns[i], column)) position = i;
      if (position < 0) {
        if ((column.rastercolumn_mask & QO_RASTERCOLUMN_STORAGE_MASK) == QO_RASTERCOLUMN_STORAGE_MASK)
          r.storage = kRasterStorageStRaster;
        continue;
      }
      // The scan goes on after a match just to reach this test: "*" over two raster tables matches
      // both and is refused as ambiguous.
      if (found) return QO_MULTIPLE_RASTER_COLUMNS;
      // One shared bit is enough: a column with permissions 1 passes a request for 3, while a
      // request for 0 is refused for every column.
      if (!(column.permissions & permissions)) return QO_NO_PERMISSIONS;
      found = true;
      r.column = column;
      r.column.coordref = nullptr;
      r.position = position;
      r.storage = db_raster_storage_kind(column);
    }
    stream->raster_storage = r.storage;
    return 0;
  } catch (int code) {
    return code;
  }
}

// Cheap to call before each tile, because a cursor that already has a statement name is left
// alone. Markers $1 to $5 correspond to the zero-based parameters 0 to 4 that tile_insert binds.
void db_init_insert_raster(DB_STREAM* stream) {
  PgStreamRaster& r = raster_of(stream);
  if (r.column.rastercolumn_id <= 0) throw int(QO_NO_RASTER_COLUMN);
  PgThrowingStatement* cur = db_stream_get_raster_cursor(stream, kRasterCursorTileInsert);
  if (cur->statementName()[0]) return;
  cur->setStatement((u"INSERT INTO " + db_raster_side_table(r.column, RasterSideTable::block) +
                     u" (rasterband_id, rrd_factor, row_nbr, col_nbr, block_data) VALUES ($1, $2, $3, $4, $5)")
                        .c_str());
}

namespace {

void tile_insert(DB_STREAM* stream, int32_t band, int32_t level, int32_t row, int32_t column, unsigned char* data,
                 int32_t length) {
  PgStreamRaster& r = raster_of(stream);
  DB_INSTANCE* inst = instance_of(stream);
  PgThrowingStatement* cur = db_stream_get_raster_cursor(stream, kRasterCursorTileInsert);
  const bool in_user_transaction = db_trans_in_user_transaction(inst);
  // A zero length carries no tile: it asks for the pending tiles to be committed. Inside a user
  // transaction it does nothing, since that commit belongs to the caller.
  if (length == 0) {
    if (!in_user_transaction && r.bytes_since_commit > 0) {
      cur->commit();
      r.bytes_since_commit = 0;
    }
    return;
  }
  // The upper bound keeps length + 4 within int32_t for the bind below.
  if (length < 0 || !data || length > INT32_MAX - 4) throw int(QO_INVALID_PARAM_VALUE);
  // The buffer must hold length + 4 bytes, with the payload starting at byte 4: the prefix is
  // written into the caller's memory and the whole is bound as one value.
  vyr::common::db_tile_write_prefix(data, length);
  cur->setInt(0, band);
  cur->setInt(1, level);
  cur->setInt(2, row);
  cur->setInt(3, column);
  cur->setBytes(4, data, length + 4, kRasterByteaOid);
  cur->execute();
  if (in_user_transaction) return;
  r.bytes_since_commit += int64_t(length) + 4;
  // With the default threshold of 4194304 and tiles of 16384 bytes, each insert adds 16388, so the
  // 256th tile brings the sum to 4195328 and commits.
  if (r.bytes_since_commit >= r.commit_threshold) {
    r.bytes_since_commit = 0;
    cur->commit();
  }
}

}  // namespace

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

// The block tables find the raster by the band: the raster id is not needed.
VYR_EXPORT int DB_execute_insert_tile(DB_STREAM* stream, int32_t, int32_t rasterband_id, int32_t level, int32_t row,
                                      int32_t column, unsigned char* data, int32_t length) {
  if (!stream) return QO_INVALID_POINTER;
  return db_raster_entry(instance_of(stream), stream, "DB_execute_insert_tile", [&] {
    db_init_insert_raster(stream);
    tile_insert(stream, rasterband_id, level, row, column, data, length);
  });
}

VYR_EXPORT int DB_stream_set_rastercolumn_id(DB_STREAM* stream, int32_t rastercolumn_id) {
  if (!stream) return QO_INVALID_POINTER;
  return db_raster_entry(instance_of(stream), stream, "DB_stream_set_rastercolumn_id", [&] {
    PgStreamRaster& r = raster_of(stream);
    QO_RASTERCOLUMN column{};
    // Read into a local record first, so a failed lookup throws before the stream's present column
    // is touched.
    db_raster_column_by_id(instance_of(stream), rastercolumn_id, &column);
    column.coordref = nullptr;
    r.column = column;
    // No select list is involved, so there is no position. Inserts and pixel reads test the column
    // id and work; tile queries test the position and refuse the stream.
    r.position = -1;
    r.storage = db_raster_storage_kind(column);
    // Raster parameters of the stream's statements take the column's type.
    stream->raster_storage = r.storage;
    // The tiles of a raster operation commit or roll back with its row, never on their own.
    r.bytes_since_commit = 0;
    r.commit_threshold = INT64_MAX;
    // The stream's columns of that name are described and bound as the raster column.
    PgStreamRecord& rec = stream->rec;
    // Copies at most cap - 1 characters and always terminates: with cap 4, "abcdef" becomes "abc".
    auto put = [](VYRWCHAR* dst, size_t cap, const VYRWCHAR* src) {
      size_t n = 0;
      while (src[n] && n + 1 < cap) dst[n] = src[n], ++n;
      dst[n] = 0;
    };
    put(rec.raster_column_name, PG_STREAM_PART_LEN, column.column_name);
    put(rec.raster_owner, PG_STREAM_PART_LEN, column.owner);
    put(rec.raster_table, PG_STREAM_TABLE_LEN, column.table_name);
  });
}

VYR_EXPORT int DB_stream_get_rastercolumn_id(DB_STREAM* stream, int32_t* rastercolumn_id) {
  // Checked before the stream so that the output can be zeroed even when the stream is null.
  // Asking for the id never creates a raster part.
  if (!rastercolumn_id) return QO_INVALID_POINTER;
  *rastercolumn_id = 0;
  if (!stream) return QO_INVALID_POINTER;
  // The query's set-up records the raster column it selects, as a set id does.
  if (const PgStreamRaster* r = stream->rec.raster) *rastercolumn_id = r->column.rastercolumn_id;
  return 0;
}

VYR_EXPORT int DB_stream_query_pixel_data(DB_STREAM* stream, void*, int32_t rasterband_id, int32_t level,
                                          const QO_TILE_WINDOW* window, int32_t column_origin, int32_t row_origin,
                                          int32_t tile_size, void*, int32_t secondary) {
  if (!stream || !window) return QO_INVALID_POINTER;
  return db_raster_entry(instance_of(stream), stream, "DB_stream_query_pixel_data", [&] {
    PgStreamRaster& r = raster_of(stream);
    if (r.column.rastercolumn_id <= 0) throw int(QO_NO_RASTER_COLUMN);
    const int32_t limit = stream->rec.settings[9];
    // The limit applies only when positive; zero or less means any non-negative tile size is
    // accepted.
    if (tile_size < 0 || (limit > 0 && tile_size > limit)) throw int(QO_ROW_TOO_LARGE);
    r.col_origin = column_origin;
    r.row_origin = row_origin;
    if (int rc = vyr::common::db_tile_window_bounds(*window, &r.first_col, &r.first_row, &r.last_col, &r.last_row))
      throw int(rc);
    r.level = level;
    // Only level 0 is stored shifted by the origin. With a column origin of 10, window columns 2
    // to 5 are queried as 12 to 15, and DB_stream_next_pixel_data subtracts the 10 again; the two
    // conditions must stay alike.
    if (level == 0) {
      r.first_col += column_origin, r.last_col += column_origin;
      r.first_row += row_origin, r.last_row += row_origin;
    }
    r.band_id = rasterband_id;
    // Pixel reads keep a cursor of their own, so a tile query never finds its rows there.
    PgThrowingStatement* cur = db_stream_get_raster_cursor(stream, kRasterCursorPixelRead);
    if (secondary) cur->useSecondaryConnection();
    if (!r.pixel_prepared) {
      cur->setStatement((u"SELECT row_nbr, col_nbr, block_data FROM " +
                         db_raster_side_table(r.column, RasterSideTable::block) +
                         u" WHERE rasterband_id = $1 AND rrd_factor = $2 AND row_nbr >= $3 AND row_nbr <= $4 AND "
                         u"col_nbr >= $5 AND col_nbr <= $6 ORDER BY row_nbr, col_nbr")
                            .c_str());
      r.pixel_prepared = true;
    }
    if (tile_size > r.tile_size) r.tile_size = tile_size;
    // Leaves room for the prefix: a tile size of 16384 gives 16392 bytes, and a stored value of
    // 16388 fits. Using the largest size asked for so far means a smaller request never shrinks
    // the buffer.
    grow_tile_buffer(r, size_t(r.tile_size) + 8);
    // Both counters at zero mean "not executed yet", which makes the next fetch run the statement
    // with the values bound below.
    r.tile_rows = r.tile_delivered = 0;
    cur->setInt(0, r.band_id);
    cur->setInt(1, r.level);
    cur->setInt(2, r.first_row);
    cur->setInt(3, r.last_row);
    cur->setInt(4, r.first_col);
    cur->setInt(5, r.last_col);
  });
}

VYR_EXPORT int DB_stream_next_pixel_data(DB_STREAM* stream, QO_PIXELBLOCK_DATA* block) {
  if (!stream || !block) return QO_INVALID_POINTER;
  std::memset(block, 0, sizeof *block);
  bool end = false;
  int rc = db_raster_entry(instance_of(stream), stream, "DB_stream_next_pixel_data", [&] {
    PgStreamRaster& r = raster_of(stream);
    if (!r.pixel_prepared) throw int(QO_NO_RASTER_COLUMN);
    PgThrowingStatement* cur = db_stream_get_raster_cursor(stream, kRasterCursorPixelRead);
    // With two rows, the first call executes and delivers one, the second delivers the other, and
    // the third resets the counters and reports the end. A further call would execute the same
    // query again.
    if (r.tile_delivered >= r.tile_rows) {
      if (r.tile_rows != 0) {
        r.tile_rows = r.tile_delivered = 0;
        end = true;
        return;
      }
      cur->execute();
      r.tile_rows = cur->getRowCount();
      if (r.tile_rows == 0) {
        end = true;
        return;
      }
    }
    int32_t row = cur->getInt(0), column = cur->getInt(1);
    if (r.level == 0) {
      row -= r.row_origin;
      column -= r.col_origin;
    }
    int32_t stored = 0;
    const unsigned char* bytes = cur->getBytesInPlace(2, &stored);
    // The cast also catches a negative length, which becomes a huge unsigned value and is refused
    // before the copy.
    if (size_t(stored) > r.tile_capacity) throw int(QO_FAILURE);
    if (stored > 0) std::memcpy(r.tile_buffer, bytes, size_t(stored));
    int32_t length = 0;
    if (int rc = vyr::common::db_tile_payload_length(r.tile_buffer, stored, &length)) throw rc;
    block->row = row;
    block->column = column;
    block->length = length;
    // Points past the prefix into the stream's own buffer, which tile queries share. The caller
    // must use or copy the data before the next fetch on this stream and must not free it.
    block->data = r.tile_buffer + 4;
    ++r.tile_delivered;
    cur->nextRow();
  });
  // The end of the rows is flagged outside the lambda because it is an ordinary outcome, not a
  // thrown error; the block is still all zero then.
  if (rc == 0 && end) return QO_NO_MORE_ROWS;
  return rc;
}

}  // extern "C"
