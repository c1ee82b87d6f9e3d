// A DB2 stream's rasters row by row: the bands of each fetched row's raster, read from the
// column's band table and handed to the caller's raster value record, and the raster of
// the row an update selects (its business-table value), asked before the raster is
// rewritten. Both run on the stream's raster part.
#include <cstdint>
#include <string>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "raster_store/db2_raster_columns.h"
#include "raster_store/db2_raster_logs.h"
#include "stream/db2_state_edits.h"
#include "stream/db2_stream_rasters.h"
#include "stream/db2_update_stream.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend_api.h"
#include "vyr/cli/raster_store/stream_raster.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;
using vyr::cli::StreamRaster;

// The stream's table as its edits and queries write it.
Text stream_table(const DB_STREAM* s) { return vyr::core::wstr(s->table_owner) + u"." + vyr::core::wstr(s->table_name); }

// The raster column of the stream's part, or of the stream's table when the part has none
// yet (a statement whose describe found the registration's raster column).
int row_column(DB_STREAM* s, StreamRaster& r) {
  if (r.column.rastercolumn_id > 0) return 0;
  if (!s->table_name[0]) return QO_NO_RASTER_COLUMN;
  QO_RASTERCOLUMN column{};
  if (int rc = DB_rastercolumn_get_info_by_name(s->common.instance, s, stream_table(s).c_str(), nullptr, nullptr, &column))
    return rc;
  r.column = column;
  return 0;
}

int row_value(DB_STREAM* s, int32_t raster_id, bool id_null, QO_RASTERATTR* value, int* null) {
  value->raster_id = 0;
  value->band_count = 0;
  *null = 1;
  const vyr::cli::StreamRasterHost& h = db_stream_raster_host();
  StreamRaster* r = h.raster(s);
  if (!r) return QO_OUT_OF_MEMORY;
  if (int rc = row_column(s, *r)) return rc;
  size_t row = 0;
  const int rc = vyr::cli::stream_raster_fetch_bands(h, s, id_null ? 0 : raster_id, &row);
  if (rc != 0) {
    db_stream_take_instance_error(s->common.instance, s);
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "RasterBandQuery::getBands()\n");
  }
  // The row's entry is handed over (and the next row takes the next) also when its bands
  // could not be read: the record then holds none.
  const int copied = db_raster_copy_row_bands(s, row, value, null);
  return rc ? rc : copied;
}

// The raster column whose value the lookup reads: the stream's raster part's (set by id
// or found by the set-up), else the registration's.
int id_column(DB_STREAM* s, const DB_REGINFO* reg, QO_RASTERCOLUMN* out) {
  StreamRaster* r = db_stream_raster_host().raster(s);
  if (!r) return QO_OUT_OF_MEMORY;
  if (r->column.rastercolumn_id > 0) {
    *out = r->column;
    return 0;
  }
  if (!reg || !(reg->object_flags & DB_REG_RASTER)) return QO_NO_RASTER_COLUMN;
  const Text table = vyr::core::wstr(reg->owner) + u"." + vyr::core::wstr(reg->table_name);
  return DB_rastercolumn_get_info_by_name(s->common.instance, s, table.c_str(), nullptr, nullptr, out);
}

int raster_id_fetch(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc, int32_t* out);

int raster_id(DB_STREAM* s, const DB_REGINFO* reg, const DB_STATE_SELECT* state_select, const VYRWCHAR* column,
              const int64_t* row_value, int32_t use_row_value, int32_t* out) {
  DB_INSTANCE* inst = s->common.instance;
  QO_RASTERCOLUMN rc_column{};
  if (int rc = id_column(s, reg, &rc_column)) return rc;
  StreamRaster& r = *db_stream_raster_host().raster(s);
  // The raster column itself names the raster the caller holds already.
  if (column && MUB_wstrcasecmp(column, rc_column.column_name) == 0) {
    if (!use_row_value) {
      *out = r.tile_raster_id > 0 ? r.tile_raster_id : 0;
      return 0;
    }
    if (!row_value) return QO_INVALID_POINTER;
    if (*row_value < INT32_MIN || *row_value > INT32_MAX) return QO_INVALID_PARAM_VALUE;
    *out = int32_t(*row_value);
    return 0;
  }
  vyr::odbc::CliCursor& c = r.raster_id;
  if (reg && (reg->object_flags & DB_REG_MULTIVERSION) && state_select) {
    // A state's version of the rows its update in the state selects.
    c.reset();
    r.raster_id_ready = false;
    r.raster_id_sql.clear();
    const int rc = db_update_state_read_prepare(s, *reg, state_select, rc_column.column_name,
                                                use_row_value ? row_value : nullptr, &c);
    return raster_id_fetch(inst, c, rc, out);
  }
  // The update's selection: its condition, its one fixed row, or the row each row's
  // values name (its key bound from the caller's value).
  Text condition;
  int rc = db_update_stream_condition(s, &condition);
  const bool by_value = rc == QO_FUNCTION_NOT_SUPPORTED;
  if (rc != 0 && !by_value) return rc;
  if (by_value) {
    if (!use_row_value || !row_value) return QO_INVALID_POINTER;
    const Text key =
        reg && reg->rowid_column[0] ? vyr::core::wstr(reg->rowid_column) : vyr::core::wstr(s->noreg_key_column);
    if (key.empty()) return QO_NOT_SET_UP;
    condition = db_delimited_identifier(key) + u" = ?";
  } else if (!condition.empty()) {
    condition = u"(" + condition + u")";
  }
  Text sql = u"SELECT " + db_delimited_identifier(vyr::core::wstr(rc_column.column_name)) + u" FROM " + stream_table(s);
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
  return raster_id_fetch(inst, c, rc, out);
}

// The lookup's statement run (`rc` its set-up's answer): its one row's raster id, 0 for
// NULL; -235 without a row, -83 for a second one.
int raster_id_fetch(DB_INSTANCE* inst, vyr::odbc::CliCursor& c, int rc, int32_t* out) {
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
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "\nError: %s\n       %s (%d)\n", "DB_stream_query_raster_id()",
                     " selection not unique.", 0);
    return QO_FUNCTION_NOT_SUPPORTED;
  }
  if (rc != QO_NO_MORE_ROWS) return rc;
  *out = null ? 0 : id;
  return 0;
}

// A failure of the DBMS is the stream's extended error; the answers of the lookup are not.
int raster_id_export(DB_STREAM* s, const DB_REGINFO* reg, const DB_STATE_SELECT* state_select, const VYRWCHAR* column,
                     const int64_t* row_value, int32_t use_row_value, int32_t* out) {
  const int rc = raster_id(s, reg, state_select, column, row_value, use_row_value, out);
  if (rc == QO_DB_IO_ERROR) db_stream_take_instance_error(s->common.instance, s);
  return rc;
}

// The raster column's marked rasters (its triggers set the mark when a row that held
// one went or let it go), deleted.
int orphans(DB_INSTANCE* inst, const DB_REGINFO& reg) {
  std::u16string table = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
  if (reg.database_name[0]) table = vyr::core::wstr(reg.database_name) + u"." + table;
  QO_RASTERCOLUMN column{};  // without a reference of its own: none is read into it
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, nullptr, &column)) return rc;
  return DB_rastercolumn_delete_orphans(inst, &column);
}

int multiply_used(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                  const VYRWCHAR* rowid_column, const VYRWCHAR* raster_column, int32_t raster_id, bool prepare,
                  vyr::odbc::CliCursor* statement, bool* used) {
  return db_is_raster_multiply_used(inst, business, adds, rowid_column, raster_column, raster_id, prepare, statement,
                                    used);
}

const Db2StreamRasterCalls kCalls{row_value, raster_id_export, orphans, multiply_used};
const Db2StreamRasterRegistration kRegistration(&kCalls);

}  // namespace

int db_raster_copy_row_bands(DB_STREAM* stream, size_t row, QO_RASTERATTR* value, int* null) {
  return vyr::cli::stream_raster_copy_row_bands(db_stream_raster_host(), stream, row, value, null);
}

}  // namespace vyr::db2
