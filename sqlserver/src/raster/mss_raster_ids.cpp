// The raster of the row an update stream selects: its raster column's value in the row
// the table shows, or the row the state select's version shows for a multiversioned
// table. The update's own row id or condition selects it; more than one row is refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "editing/mss_edit.h"
#include "raster/mss_raster_store.h"
#include "stream/mss_shape_values.h"
#include "stream/mss_stream_sql.h"
#include "stream/mss_version_sql.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/raster_id_answer.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

// The raster column of the stream, or of the registered table when the stream has none.
int id_raster_column(DB_STREAM* s, const DB_REGINFO* reg, QO_RASTERCOLUMN* out) {
  if (s->raster && s->raster->column.rastercolumn_id > 0) {
    *out = s->raster->column;
    return 0;
  }
  if (!reg || !(reg->object_flags & DB_REG_RASTER)) return QO_NO_RASTER_COLUMN;
  std::u16string table = vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
  if (reg->database_name[0]) table = vyr::core::wstr(reg->database_name) + u"." + table;
  *out = QO_RASTERCOLUMN{};
  int rc = DB_rastercolumn_get_info_by_name(s->common.instance, s, table.c_str(), nullptr, nullptr, out);
  out->coordref = nullptr;
  return rc;
}

int query_raster_id(DB_STREAM* s, const DB_REGINFO* reg, const DB_STATE_SELECT* state_select,
                    const VYRWCHAR* column, const int64_t* row_value, int32_t use_row_value, int32_t* raster_id,
                    std::vector<QO_RASTERBAND>* bands) {
  DB_INSTANCE* inst = s->common.instance;
  QO_RASTERCOLUMN rc_column{};
  if (int rc = id_raster_column(s, reg, &rc_column)) return rc;
  // The raster column itself names the raster the caller holds already.
  if (column && vyr::core::wcasecmp(column, rc_column.column_name) == 0) {
    if (!use_row_value) {
      *raster_id = s->raster && s->raster->tile_raster_id > 0 ? s->raster->tile_raster_id : 0;
      return 0;
    }
    if (!row_value) return QO_INVALID_POINTER;
    if (*row_value < INT32_MIN || *row_value > INT32_MAX) return QO_INVALID_PARAM_VALUE;
    *raster_id = int32_t(*row_value);
    return 0;
  }
  const bool st_raster = db_raster_storage_kind(rc_column) == kRasterKindStRaster;
  MssEditState* e = s->edit;
  if (!e) return QO_NOT_SET_UP;
  const bool versioned = reg && (reg->object_flags & DB_REG_MULTIVERSION) && state_select;
  MssStreamRaster* r = db_stream_raster(s);
  if (!r) return QO_OUT_OF_MEMORY;
  vyr::odbc::CliCursor& c = r->raster_id;
  int rc = 0;
  if (versioned && e->update_state) {
    // An update in a state: the state's version of the rows it selects.
    c.reset();
    r->raster_id_ready = false;
    rc = db_update_state_read_prepare(s, *reg, state_select, rc_column.column_name, use_row_value ? row_value : nullptr,
                                      &c);
  } else {
    if (e->target.empty() || e->update_sql.empty()) return QO_NOT_SET_UP;
    // The update's selection: the row id of each row, a fixed row id, or its condition.
    std::u16string condition;
    std::vector<int32_t> pairs;
    const bool by_row_value = e->row_from_values;
    if (by_row_value) {
      if (!use_row_value || !row_value) return QO_INVALID_POINTER;
      condition = e->rowid_name + u" = ?";
      pairs = {DB_CT_INT64, 8};
    } else if (e->set_row_id >= 0) {
      condition = e->rowid_name + u" = " + vyr::common::db_decimal(e->set_row_id);
    } else {
      condition = e->update_condition;
      db_edit_stream_param_pairs(s, &pairs);
    }
    const std::u16string col = db_edit_column_name(rc_column.column_name);
    std::u16string source = e->target;
    if (versioned) {
      std::u16string table = vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
      if (reg->database_name[0]) table = vyr::core::wstr(reg->database_name) + u"." + table;
      if (int rc = db_versioned_table_sql(inst, s, state_select, table.c_str(), 0, &source)) return rc;
    }
    std::u16string sql = u"SELECT " + col + u" FROM " + source;
    if (!condition.empty()) sql += u" WHERE " + condition;
    if (!r->raster_id_ready || r->raster_id_sql != sql) {
      c.reset();
      r->raster_id_ready = false;
      rc = pairs.empty() ? c.prepare(inst, s, sql, kCursorPrimary)
                         : c.prepareParamsKind(inst, s, sql, int16_t(pairs.size() / 2), pairs.data(), true,
                                               kCursorPrimary);
      if (rc) return rc;
      r->raster_id_ready = true;
      r->raster_id_sql = sql;
    }
    if (by_row_value) rc = c.setInt64(1, 0, *row_value);
    else if (!pairs.empty()) rc = db_stream_set_parameter_values(s, &c, 1);
  }
  if (rc == 0) rc = c.executeRowset(2);
  if (rc == QO_NO_MORE_ROWS) return QO_RASTER_NOEXIST;
  int null = 0;
  int32_t id = 0;
  if (rc == 0 && st_raster) {
    // ST_Raster storage: raster id and bands come from the row's value.
    // The stream keeps them for a tile query of the raster.
    std::vector<uint8_t> bytes;
    bool is_null = false;
    rc = db_cursor_read_long_value(&c, 1, &bytes, &is_null);
    if (rc == 0)
      rc = db_stream_raster_keep_value(s, bytes.data(), bytes.size(), is_null, rc_column.rastercolumn_id, &id, bands);
    null = is_null ? 1 : 0;
  } else if (rc == 0) {
    rc = c.getInt(1, &null, &id);
  }
  if (rc) return rc;
  // Only the end of the rows makes the selection unique; any other failure is returned.
  rc = c.fetch();
  if (rc == 0) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_stream_query_raster_id: selection not unique.\n");
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  *raster_id = null ? 0 : id;
  if (null) bands->clear();
  return 0;
}

}  // namespace

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_stream_query_raster_id(DB_STREAM* stream, const DB_REGINFO* registration, const DB_STATE_SELECT* state_select,
                              const VYRWCHAR* column, const int64_t* row_value, int32_t use_row_value,
                              int32_t* raster_id, int32_t* band_count, QO_RASTERBAND** bands) {
  const int rc = vyr::common::db_stream_raster_id_answer(
      stream, raster_id, band_count, bands, [&](std::vector<QO_RASTERBAND>* found) {
        return query_raster_id(stream, registration, state_select, column, row_value, use_row_value, raster_id, found);
      });
  // A refused call has no stream error to take.
  const bool refused = !stream || !stream->common.instance || !raster_id;
  if (rc && rc != QO_RASTER_NOEXIST && rc != QO_FUNCTION_NOT_SUPPORTED && !refused)
    db_stream_copy_instance_xerr(stream->common.instance, stream);
  return rc;
}

}  // extern "C"
