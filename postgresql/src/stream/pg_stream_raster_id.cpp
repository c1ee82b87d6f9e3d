// The raster of the row an update of a stream changes: read from the row as the table
// shows it, or as the state select's version shows it for a multiversioned table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "connection/pg_db_stream.h"
#include "connection/pg_text.h"
#include "raster_store/pg_raster_stream.h"
#include "stream/pg_stream_edit.h"
#include "versioning/pg_delta_sql.h"
#include "vyr/backend_api.h"
#include "vyr/common/raster_column_named.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

// The raster column the stream works on, read from the registered table when the
// stream's set-up found none.
int raster_id_column(DB_STREAM* stream, const DB_REGINFO* r, QO_RASTERCOLUMN* out) {
  PgStreamRaster* raster = stream->rec.raster;
  if (raster && raster->column.rastercolumn_id > 0) {
    *out = raster->column;
    return 0;
  }
  if (!r || !(r->object_flags & DB_REG_RASTER)) return QO_NO_RASTER_COLUMN;
  std::u16string table = std::u16string(r->owner) + u"." + r->table_name;
  *out = QO_RASTERCOLUMN{};
  if (int rc = DB_rastercolumn_get_info_by_name(stream->common.instance, stream, table.c_str(), nullptr, nullptr, out))
    return rc;
  out->coordref = nullptr;
  return 0;
}

// The one row an ST_Raster selection names: the raster id and bands its value carries.
// A NULL value has raster 0; no row -235 (0 for a version that does not see it); more
// than one row -83. The band list is malloc'ed for the caller.
int st_raster_id_of_row(DB_STREAM* stream, const QO_RASTERCOLUMN& column, const DeltaSql& sql, bool versioned,
                        int32_t* raster_id, int32_t* band_count, QO_RASTERBAND** bands) {
  DB_INSTANCE* inst = stream->common.instance;
  DBCursor cur;
  int rows = 0, is_null = 1;
  ST_RASTER_VALUE value = {};
  int rc = db_delta_prepare(inst, cur, sql);
  if (rc == 0) rc = cur.executeRowset(2);
  for (; rc == 0 && rows < 2; rc = cur.fetch())
    if (rows++ == 0) rc = db_st_raster_read_column(cur, 1, &is_null, &value);
  cur.close();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc == 0 && rows > 1) {
    MUB_print_vyrerr(inst->common.log, 0, "DB_stream_query_raster_id: selection not unique.\n");
    rc = QO_FUNCTION_NOT_SUPPORTED;
  }
  if (rc == 0 && rows == 0 && !versioned) rc = QO_RASTER_NOEXIST;
  if (rc != 0 || rows == 0 || is_null) {
    if (rc != 0 && rc != QO_FUNCTION_NOT_SUPPORTED && rc != QO_RASTER_NOEXIST) DB_stream_set_xerr(stream, &inst->common.xerr);
    db_st_raster_value_clear(&value);
    return rc;
  }
  QO_RASTERBAND* list = nullptr;
  if (value.band_count > 0 && bands) {
    list = static_cast<QO_RASTERBAND*>(std::calloc(size_t(value.band_count), sizeof(QO_RASTERBAND)));
    if (!list) {
      db_st_raster_value_clear(&value);
      return QO_OUT_OF_MEMORY;
    }
    for (int32_t i = 0; i < value.band_count; ++i)
      db_st_raster_copy_band(value.bands[i], value.raster_id, column.rastercolumn_id, &list[i]);
  }
  // The stream keeps the row's raster for a tile query of it, as a fetched row's.
  if (list) {
    try {
      db_stream_keep_raster_item(stream, value.raster_id, list, value.band_count);
    } catch (int code) {
      std::free(list);
      db_st_raster_value_clear(&value);
      return code;
    }
  }
  *raster_id = value.raster_id;
  if (bands) *bands = list;
  if (band_count) *band_count = list ? value.band_count : 0;
  db_st_raster_value_clear(&value);
  return 0;
}

}  // namespace

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" {

VYR_EXPORT int DB_stream_query_raster_id(DB_STREAM* stream, const DB_REGINFO* registration,
                                         const DB_STATE_SELECT* state_select, const VYRWCHAR* column,
                                         const int64_t* row_value, int32_t use_row_value, int32_t* raster_id,
                                         int32_t* band_count, QO_RASTERBAND** bands) {
  if (raster_id) *raster_id = 0;
  if (band_count) *band_count = 0;
  if (bands) *bands = nullptr;
  if (!stream || !stream->common.instance || !raster_id) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = stream->common.instance;
  QO_RASTERCOLUMN rc_column{};
  if (int rc = raster_id_column(stream, registration, &rc_column)) return rc;

  // The raster column itself names the raster the caller already holds.
  if (column && wcasecmp(column, rc_column.column_name) == 0)
    return vyr::common::db_raster_column_named(stream->rec.raster ? stream->rec.raster->tile_raster_id : 0, row_value,
                                               use_row_value, raster_id);
  std::string quoted;
  if (int rc = db_stream_edit_column(rc_column.column_name, &quoted)) return rc;
  const int64_t* value = use_row_value ? row_value : nullptr;
  const bool versioned = registration && (registration->object_flags & DB_REG_MULTIVERSION);
  DeltaSql sql;
  int rc = QO_NOT_SET_UP;
  if (versioned) rc = db_stream_state_update_selection(stream, registration, state_select, "v." + quoted, value, &sql);
  if (rc == QO_NOT_SET_UP) {
    // Edits that go straight to the base table (schema-edit mode) read it as it is.
    sql = DeltaSql{};
    rc = db_stream_update_selection(stream, quoted, value, &sql);
  }
  if (rc != 0) return rc;
  // Bands travel inside an ST_Raster value: the row's value gives both.
  if (db_raster_storage_kind(rc_column) == kRasterStorageStRaster)
    return st_raster_id_of_row(stream, rc_column, sql, versioned, raster_id, band_count, bands);

  int64_t rows = 0, first = 0;
  rc = db_delta_select_rows(inst, sql, 1, [&](const int64_t* v) {
    if (rows++ == 0) first = v[0];
  });
  if (rc != 0) {
    DB_stream_set_xerr(stream, &inst->common.xerr);
    return rc;
  }
  if (rows > 1) {
    MUB_print_vyrerr(inst->common.log, 0, "DB_stream_query_raster_id: selection not unique.\n");
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  // A version that does not see the row reads no raster; the table without the row has none.
  if (rows == 0) return versioned ? 0 : QO_RASTER_NOEXIST;
  if (first < INT32_MIN || first > INT32_MAX) return QO_INVALID_PARAM_VALUE;
  *raster_id = int32_t(first);
  return 0;
}

}  // extern "C"
