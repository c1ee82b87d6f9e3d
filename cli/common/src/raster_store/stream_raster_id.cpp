#include "vyr/cli/raster_store/stream_raster_id.h"

#include <cstdint>
#include <string>

#include "vyr/backend/raster_storage.h"
#include "vyr/common/raster_column_named.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

// The raster column whose value the lookup reads: the stream's raster part's (set by id
// or found by the set-up), else the registration's.
int id_column(const StreamRasterIdPolicy& p, DB_STREAM* s, StreamRaster& r, const DB_REGINFO* reg,
              QO_RASTERCOLUMN* out) {
  if (r.column.rastercolumn_id > 0) {
    *out = r.column;
    return 0;
  }
  if (!reg || !(reg->object_flags & DB_REG_RASTER)) return QO_NO_RASTER_COLUMN;
  return DB_rastercolumn_get_info_by_name(common_state(s)->instance, s, p.registration_table(*reg).c_str(), nullptr, nullptr,
                                          out);
}

// The lookup's statement run (`rc` its set-up's answer): its one row's raster id, 0 for
// NULL; -235 without a row, -1008 for a second one.
int id_fetch(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc, int32_t* out) {
  if (rc) return rc;
  rc = c.executeRowset(2);
  if (rc == QO_NO_MORE_ROWS) return QO_RASTER_NOEXIST;
  int null = 0;
  int32_t id = 0;
  if (rc == 0) rc = c.getInt(1, &null, &id);
  if (rc) return rc;
  // Only the end of the rows makes the selection unique; any other failure is returned.
  rc = c.fetch();
  if (rc == 0) {
    MUB_print_vyrerr(common_state(inst)->log, VYR_LOG_ERROR, "\nError: %s\n       %s (%d)\n", "DB_stream_query_raster_id()",
                     " selection not unique.", 0);
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  *out = null ? 0 : id;
  return 0;
}

int query_id(const StreamRasterIdPolicy& p, DB_STREAM* s, const StreamRecord& record, const DB_REGINFO* reg,
             const DB_STATE_SELECT* state_select, const VYRWCHAR* column, const int64_t* row_value,
             int32_t use_row_value, int32_t* out) {
  DB_INSTANCE* inst = common_state(s)->instance;
  StreamRaster* part = p.host->raster(s);
  if (!part) return QO_OUT_OF_MEMORY;
  StreamRaster& r = *part;
  QO_RASTERCOLUMN rc_column{};
  if (int rc = id_column(p, s, r, reg, &rc_column)) return rc;
  // The raster column itself names the raster the caller holds already.
  if (column && MUB_wstrcasecmp(column, rc_column.column_name) == 0)
    return vyr::common::db_raster_column_named(r.tile_raster_id > 0 ? r.tile_raster_id : 0, row_value, use_row_value,
                                               out);
  vyr::odbc::CliCursor& c = r.raster_id;
  if (reg && (reg->object_flags & DB_REG_MULTIVERSION) && state_select) {
    // A state's version of the rows its update in the state selects.
    c.reset();
    r.raster_id_ready = false;
    r.raster_id_sql.clear();
    const int rc =
        p.state_read_prepare(s, *reg, state_select, rc_column.column_name, use_row_value ? row_value : nullptr, &c);
    return id_fetch(inst, c, rc, out);
  }
  // The update's selection: its condition, its one fixed row, or the row each row's
  // values name (its key bound from the caller's value).
  Text condition;
  int rc = p.update_condition(s, &condition);
  const bool by_value = rc == QO_FUNCTION_NOT_SUPPORTED;
  if (rc != 0 && !by_value) return rc;
  if (by_value) {
    if (!use_row_value || !row_value) return QO_INVALID_POINTER;
    const Text key =
        reg && reg->rowid_column[0] ? vyr::core::wstr(reg->rowid_column) : vyr::core::wstr(record.noreg_key_column);
    if (key.empty()) return QO_NOT_SET_UP;
    condition = p.column_name(key) + u" = ?";
  } else if (!condition.empty()) {
    condition = u"(" + condition + u")";
  }
  Text sql = u"SELECT " + p.column_name(vyr::core::wstr(rc_column.column_name)) + u" FROM " + p.stream_table(s);
  if (!condition.empty()) sql += u" WHERE " + condition;
  if (!r.raster_id_ready || r.raster_id_sql != sql) {
    c.reset();
    r.raster_id_ready = false;
    const int32_t pair[] = {DB_CT_INT64, 8};
    rc = by_value ? c.prepareParamsKind(inst, s, sql, 1, pair, true, vyr::odbc::kCursorPrimary)
                  : c.prepare(inst, s, sql, vyr::odbc::kCursorPrimary);
    if (rc) return rc;
    r.raster_id_ready = true;
    r.raster_id_sql = sql;
  }
  if (by_value) rc = c.setInt64(1, 0, *row_value);
  return id_fetch(inst, c, rc, out);
}

}  // namespace

int stream_raster_query_id(const StreamRasterIdPolicy& policy, DB_STREAM* stream, const StreamRecord& record,
                           const DB_REGINFO* registration, const DB_STATE_SELECT* state_select, const VYRWCHAR* column,
                           const int64_t* row_value, int32_t use_row_value, int32_t* raster_id) {
  const int rc =
      query_id(policy, stream, record, registration, state_select, column, row_value, use_row_value, raster_id);
  if (rc == QO_DB_IO_ERROR) policy.take_error(common_state(stream)->instance, stream);
  return rc;
}

}  // namespace vyr::cli
