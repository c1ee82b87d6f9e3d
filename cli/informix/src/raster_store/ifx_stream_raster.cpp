// The raster part of an Informix stream: the raster column set by id or found by its
// query's set-up, the tile query of its constraint, tile inserts with their length
// prefix, the level-0 block a conflicting write sets aside (prepared once per stream, its
// band id negated) and the pixel reads of one band and level inside a window, each
// statement naming its table in AVOID_FULL. The part is made at its first use and
// released with the stream's other parts.
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "connection/ifx_instance.h"
#include "raster_store/ifx_raster_columns.h"
#include "raster_store/ifx_raster_statements.h"
#include "catalog/ifx_primary_calls.h"
#include "stream/ifx_stream_raster_find.h"
#include "stream/ifx_update.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/raster_bands.h"
#include "vyr/cli/raster_store/stream_raster.h"
#include "vyr/cli/raster_store/stream_raster_exports.h"
#include "vyr/cli/raster_store/stream_raster_id.h"
#include "vyr/cli/raster_store/stream_raster_query.h"
#include "vyr/cli/stream/shape_refs.h"
#include "vyr/core/raster.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;
using vyr::cli::StreamRaster;

// Bytes a row of the tile query holds besides its block (six values, seven indicators),
// and a row of the pixel read (two values, three indicators).
constexpr int64_t kTileRowOverhead = 52;
constexpr int64_t kPixelRowOverhead = 20;

StreamRaster* part_of(DB_STREAM* s) { return static_cast<StreamRaster*>(s->raster_part); }

// Everything of the part goes (a close without its free too): a stream used again sets
// its raster column anew, and a second close finds nothing to release.
void release_raster(DB_STREAM* s) {
  StreamRaster* r = part_of(s);
  s->raster_part = nullptr;
  s->release_raster = nullptr;
  if (!r) return;
  clntRasterConstraint::handleFree(r->constraint);
  delete r;  // its cursors free their statements
}

StreamRaster* raster_of(DB_STREAM* s) {
  if (!part_of(s)) {
    s->raster_part = new (std::nothrow) StreamRaster();
    if (s->raster_part) s->release_raster = release_raster;
  }
  return part_of(s);
}

int column_of(DB_STREAM*, StreamRaster& r) { return r.column.rastercolumn_id > 0 ? 0 : int(QO_NO_RASTER_COLUMN); }

Text table_of(const StreamRaster& r, const char16_t* stem) {
  return vyr::core::wstr(r.column.database_name) + u":" + vyr::core::wstr(r.column.owner) + u"." + stem +
         vyr::core::widen(std::to_string(r.column.rastercolumn_id));
}
Text block_table(const StreamRaster& r) { return table_of(r, u"vyr_blk_"); }

Text tile_insert_text(const StreamRaster& r) {
  return u"INSERT INTO " + block_table(r) +
         u" (rasterband_id, rrd_factor, row_nbr, col_nbr, block_data) VALUES (?, ?, ?, ?, ?)";
}
Text conflict_text(const StreamRaster& r) { return db_raster_block_set_aside_sql(block_table(r)); }
Text pixel_text(const StreamRaster& r) { return db_raster_tile_sql(block_table(r)); }
Text band_text(const StreamRaster& r) {
  const Text bands = table_of(r, u"vyr_bnd_");
  return u"SELECT " + db_raster_avoid_full(bands) +
         u" rasterband_id, sequence_nbr, raster_id, band_flags, eminx, eminy, emaxx, emaxy, cdate, mdate, band_width, "
         u"band_height, block_width, block_height, block_origin_x, block_origin_y, band_types, name FROM " +
         bands + u" WHERE raster_id IN (?) ORDER BY raster_id, sequence_nbr";
}
// The tile query of a constraint; the directive names the blocks table by its alias, as
// Informix asks of a table the statement names so.
Text tile_query_text(const StreamRaster& r) {
  return vyr::cli::stream_raster_tile_query_sql(*r.constraint, table_of(r, u"vyr_bnd_"), block_table(r),
                                                db_raster_avoid_full(u"blk"));
}

int32_t buffer_setting(const DB_STREAM* s) { return s->settings.rasterbufsize; }
int32_t max_array_size(const DB_STREAM* s) { return s->settings.maxarraysize; }
int32_t rowset_size(const DB_STREAM* s) { return s->rowset_size; }
int32_t swap_operation_mode(DB_STREAM* s, int32_t mode) {
  const int32_t had = s->operation_mode;
  s->operation_mode = mode;
  return had;
}
bool in_user_transaction(DB_INSTANCE* inst) { return inst->user_trans_active != 0; }

const vyr::cli::StreamRasterHost& host() {
  static const vyr::cli::StreamRasterHost h{
      raster_of,           column_of,       buffer_setting,      max_array_size,
      rowset_size,         swap_operation_mode, vyr::cli::db_cursor_read_long_value, in_user_transaction,
      ifx_primary_calls().commit, tile_query_text, tile_insert_text, conflict_text,
      pixel_text,          band_text,
  };
  return h;
}

// A failed export: the instance's error the stream's too, the failure logged.
int export_failure(DB_STREAM* s, const char* message, int rc) {
  s->common.xerr = s->common.instance->common.xerr;
  return db_raster_export_failure(s->common.instance, message, rc);
}

const vyr::cli::StreamRasterExports& exports() {
  static const vyr::cli::StreamRasterExports x{&host(), kPixelRowOverhead, export_failure, kTileRowOverhead};
  return x;
}

// The raster of the row an update selects: Informix names the column as it stands.
const vyr::cli::StreamRasterIdPolicy& raster_id_policy() {
  static const vyr::cli::StreamRasterIdPolicy p{
      &host(),
      db_update_stream_table,
      [](const DB_REGINFO& reg) { return vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name); },
      [](const Text& name) { return name; },
      db_update_stream_condition,
      db_update_state_read_prepare,
      [](DB_INSTANCE* inst, DB_STREAM* s) { s->common.xerr = inst->common.xerr; },
  };
  return p;
}

// The raster column of a query's tables and columns, found by its set-up.
int find_column(DB_STREAM* s, int32_t column_count, const VYRWCHAR* const* columns, int32_t table_count,
                const VYRWCHAR* const* tables, int32_t required) {
  return vyr::cli::stream_raster_find_column(host(), s, column_count, columns, table_count, tables, required,
                                             s->raster_column_name);
}
// The raster of the row an update selects.
int query_raster_id(DB_STREAM* s, const DB_REGINFO* reg, const DB_STATE_SELECT* state_select, const VYRWCHAR* column,
                    const int64_t* row_value, int32_t use_row_value, int32_t* raster_id) {
  return vyr::cli::stream_raster_query_id(raster_id_policy(), s, *s, reg, state_select, column, row_value,
                                          use_row_value, raster_id);
}
// The raster column of the stream's own table, for a statement whose describe found
// the registration's raster column before the part knew one.
int table_column(DB_STREAM* s, QO_RASTERCOLUMN* column) {
  if (!s->table_name[0]) return QO_NO_RASTER_COLUMN;
  const Text table = vyr::core::wstr(s->table_owner) + u"." + vyr::core::wstr(s->table_name);
  return DB_rastercolumn_get_info_by_name(s->common.instance, s, table.c_str(), nullptr, nullptr, column);
}
// A fetched row's raster with its bands.
int row_raster(DB_STREAM* s, int64_t raster_id, void* value, int16_t* indicator) {
  static const vyr::cli::StreamRowRasterPolicy p{&host(), table_column,
                                                 [](DB_STREAM* stream) { stream->common.xerr = stream->common.instance->common.xerr; }};
  return vyr::cli::stream_raster_row_value(p, s, raster_id, value, indicator);
}
const RasterFindRegistration kRasterFind(find_column, query_raster_id, row_raster);

}  // namespace

}  // namespace vyr::informix

using vyr::informix::exports;

extern "C" {

// The block table finds the raster by the band: the raster id is not needed.
int DB_execute_insert_tile(DB_STREAM* stream, int32_t, int32_t rasterband_id, int32_t level, int32_t row,
                           int32_t column, unsigned char* data, int32_t length) {
  return vyr::cli::db_stream_raster_insert_tile(exports(), stream, rasterband_id, level, row, column, data, length);
}

// The level-0 block of the tile's band, row and column set aside.
int DB_stream_save_conflict_tile(DB_STREAM* stream, const QO_RASTERTILE* tile) {
  return vyr::cli::db_stream_raster_save_conflict_tile(exports(), stream, tile);
}

int DB_stream_get_rastercolumn_id(DB_STREAM* stream, int32_t* rastercolumn_id) {
  if (!rastercolumn_id) return QO_INVALID_POINTER;
  *rastercolumn_id = 0;
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  if (const vyr::cli::StreamRaster* r = vyr::informix::part_of(stream)) *rastercolumn_id = r->column.rastercolumn_id;
  return 0;
}

int DB_stream_set_rastercolumn_id(DB_STREAM* stream, int32_t rastercolumn_id) {
  return vyr::cli::db_stream_raster_set_column_id(exports(), stream, rastercolumn_id);
}

// The blocks of one band and level inside a window on the stream's own connection.
int DB_stream_query_pixel_data(DB_STREAM* stream, void*, int32_t rasterband_id, int32_t level,
                               const QO_TILE_WINDOW* window, int32_t column_origin, int32_t row_origin,
                               int32_t tile_size, void*, int32_t) {
  return vyr::cli::db_stream_raster_query_pixels(exports(), stream, rasterband_id, level, window, column_origin,
                                                 row_origin, tile_size);
}

int DB_stream_set_raster_constraint(DB_STREAM* stream, QO_RASTERCONSTRAINT* constraint, int32_t column_origin,
                                    int32_t row_origin, int32_t tile_size) {
  return vyr::cli::db_stream_raster_set_constraint(exports(), stream, constraint, column_origin, row_origin, tile_size);
}

// The tile query of the stream's constraint on the raster column its query set-up found.
int DB_stream_init_raster_query(DB_STREAM* stream) { return vyr::cli::db_stream_raster_init_query(exports(), stream); }

// The next tile of a raster; a new raster id runs the query again. A tile points into the
// stream's block until the next fetch.
int DB_stream_fetch_tile(DB_STREAM* stream, int32_t raster_id, QO_RASTERTILE* tile) {
  return vyr::cli::db_stream_raster_fetch_tile(exports(), stream, raster_id, tile);
}

int DB_stream_next_pixel_data(DB_STREAM* stream, QO_PIXELBLOCK_DATA* block) {
  return vyr::cli::db_stream_raster_next_pixels(exports(), stream, stream ? vyr::informix::part_of(stream) : nullptr,
                                                block);
}

}  // extern "C"
