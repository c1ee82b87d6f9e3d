// Envelopes of a layer's shapes on DB2: one aggregate SELECT of the Spatial Extender's
// extent functions (DB2GSE.ST_MinX ... ST_MaxZ) over the query's FROM and WHERE parts;
// the whole layer's in one aggregate over its table. An aggregate of no shape is NULL,
// which leaves the envelope empty, so shapes on the origin are an envelope like any other.
#include "stream/db2_envelope_sql.h"

#include <cstring>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "stream/db2_layer_query.h"
#include "stream/db2_stats_sql.h"
#include "stream/db2_update_stream.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/cursor.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// (The driver manager reports ODBC 2's 37000 as 42000.)
bool state_is(const vyr::common::CursorError& e, const char* state) { return std::strcmp(e.sqlstate, state) == 0; }

void set_empty(double envelope[4], double* zmin, double* zmax) {
  envelope[0] = envelope[1] = DB_ENVELOPE_EMPTY_MIN;
  envelope[2] = envelope[3] = DB_ENVELOPE_EMPTY_MAX;
  *zmin = *zmax = 0;
}

int layer_names(const QO_LAYER& layer, Text* table, Text* column) {
  const Text owner = db_statement_part(vyr::core::wstr(layer.owner));
  const Text name = db_statement_part(vyr::core::wstr(layer.table_name));
  *column = db_statement_part(vyr::core::wstr(layer.spatial_column));
  if (owner.empty() || name.empty() || column->empty()) return QO_INVALID_PARAM_VALUE;
  *table = owner + u"." + name;
  return 0;
}

// "SELECT min(DB2GSE.ST_MinX(<shape>)),... FROM <the log file's data table> LF_, <the other
// tables>, <the layer's>" with the client's condition and the log file's rows; the
// markers' values wait on the instance for the reader.
int db_layer_envelope_build_sql(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, bool* where_started,
                                Text* sql) {
  inst->pending_envelope_values.clear();
  *where_started = false;
  Text table, column;
  if (int rc = layer_names(*layer, &table, &column)) return rc;
  Db2StatsQuery q;
  q.layer = layer, q.tables = tables, q.state = state, q.log = log, q.log_join = Db2LogJoin::kDataTable;
  Db2StatsFrom parts;
  if (int rc = db_stats_from_part(inst, q, &parts)) return rc;
  const Text shape = parts.qualifier + u"." + column + u"))";
  Db2BoundSql out;
  out.text = u"SELECT min(DB2GSE.ST_MinX(" + shape + u",min(DB2GSE.ST_MinY(" + shape + u",max(DB2GSE.ST_MaxX(" + shape +
             u",max(DB2GSE.ST_MaxY(" + shape + u",min(DB2GSE.ST_MinZ(" + shape + u",max(DB2GSE.ST_MaxZ(" + shape +
             u" FROM ";
  out.append(parts.from);
  out.append(parts.where);
  *where_started = !parts.where.text.empty();
  *sql = std::move(out.text);
  inst->pending_envelope_values = std::move(out.values);
  return 0;
}

// An envelope SELECT run with its values: columns 1-4 the envelope, 5-6 the z range; no
// row, or NULL aggregates, leave it empty. -20 for a missing table, -42 for a text DB2
// rejects, -51 otherwise with its diagnostics; `what` names the reader in the log.
int run_envelope(DB_INSTANCE* inst, const char* what, const Text& sql, const std::vector<Db2SqlValue>& values,
                 double envelope[4], double* zmin, double* zmax) {
  set_empty(envelope, zmin, zmax);
  vyr::odbc::CliCursor c;
  int rc = db_stats_prepare(inst, sql, values, &c);
  if (rc == QO_INVALID_PARAM_VALUE) return rc;
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  double got[6] = {};
  int null[6] = {};
  for (int i = 0; rc == 0 && i < 6; ++i) rc = c.getDouble(i + 1, &null[i], &got[i]);
  if (rc == 0) {
    double* outs[6] = {&envelope[0], &envelope[1], &envelope[2], &envelope[3], zmin, zmax};
    for (int i = 0; i < 6; ++i)
      if (null[i] != vyr::common::kCursorNull) *outs[i] = got[i];
    return 0;
  }
  const vyr::common::CursorError& e = c.lastError();
  if (state_is(e, "42S02") || state_is(e, "42704")) return QO_LAYER_NOEXIST;
  if (state_is(e, "42S22") || state_is(e, "37000") || state_is(e, "42000")) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "%s() SQL Error(%U).\n", what, sql.c_str());
    return QO_SQL_SYNTAX_ERROR;
  }
  db_instance_set_cursor_xerr(inst, e);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s() Error(%d).\n", what, rc);
  return QO_DB_IO_ERROR;
}

std::vector<Db2SqlValue> take_pending(DB_INSTANCE* inst) {
  std::vector<Db2SqlValue> values = std::move(inst->pending_envelope_values);
  inst->pending_envelope_values.clear();
  return values;
}

int DB_exec_get_envelope(DB_INSTANCE* inst, const Text& sql, double envelope[4], double* zmin, double* zmax) {
  return run_envelope(inst, "DB_exec_get_envelope", sql, take_pending(inst), envelope, zmin, zmax);
}

// The same with the 64-bit key for the one marker of the row's condition, where it stands
// among the text's own; a condition without that one marker is -66.
int DB_exec_get_row_envelope(DB_INSTANCE* inst, DB_STREAM*, const Text& sql, double envelope[4], double* zmin,
                             double* zmax, int64_t key) {
  std::vector<Db2SqlValue> values = take_pending(inst);
  int keys = 0;
  for (Db2SqlValue& v : values)
    if (v.caller) v = {key, true, false}, ++keys;
  if (keys != 1) {
    set_empty(envelope, zmin, zmax);
    return QO_INVALID_PARAM_VALUE;
  }
  return run_envelope(inst, "DB_exec_get_row_envelope", sql, values, envelope, zmin, zmax);
}

// The whole layer in one aggregate over its table (columns min x, max x, min y, max y).
int db_layer_full_extent(DB_INSTANCE* inst, const QO_LAYER* layer, double envelope[4], double* zmin, double* zmax) {
  set_empty(envelope, zmin, zmax);
  Text table, column;
  if (int rc = layer_names(*layer, &table, &column)) return rc;
  const Text sql = u"SELECT MIN(DB2GSE.ST_MinX(" + column + u")), MAX(DB2GSE.ST_MaxX(" + column +
                   u")), MIN(DB2GSE.ST_MinY(" + column + u")), MAX(DB2GSE.ST_MaxY(" + column + u")) FROM " + table + u" ";
  vyr::odbc::CliCursor c;
  int rc = c.prepare(inst, nullptr, sql);
  if (rc == 0) rc = c.execute();
  double box[4] = {};
  bool none = false;
  for (int i = 0; rc == 0 && i < 4; ++i) {
    int null = 0;
    rc = c.getDouble(i + 1, &null, &box[i]);
    none = none || null == vyr::common::kCursorNull;
  }
  if (rc == QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_exec_get_envelope() Error fetching. (%d)\n", rc);
    return 0;
  }
  if (rc != 0) {
    const vyr::common::CursorError& e = c.lastError();
    if (state_is(e, "42S22") || state_is(e, "37000") || state_is(e, "42000")) return QO_SQL_SYNTAX_ERROR;
    if (state_is(e, "42S02") || state_is(e, "42704")) return QO_LAYER_NOEXIST;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_spix_get_envelope()  Error(%d).\n", rc);
    db_instance_set_cursor_xerr(inst, e);
    return QO_DB_IO_ERROR;
  }
  // NULL aggregates: the layer has no shape.
  if (none) return 0;
  envelope[0] = box[0], envelope[1] = box[2], envelope[2] = box[1], envelope[3] = box[3];
  return 0;
}

// The whole layer's envelope needs no index of the engine's: the one aggregate serves.
bool whole_layer(const QO_LAYER&) { return true; }

// Listed feature ids are the registered row ids of the layer's table.
int fid_condition(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t count, const int64_t* fids, Text* out) {
  Text table, column, rowid;
  if (int rc = layer_names(layer, &table, &column)) return rc;
  if (int rc = db_stats_layer_rowid(inst, layer, &rowid)) return rc;
  *out = u" " + table + u"." + rowid + u" in (";
  for (int32_t i = 0; i < count; ++i) *out += vyr::core::widen(std::to_string(fids[i])) + u",";
  out->back() = u')';
  return 0;
}

// "<owner>.<table>.<key column> = <value>", the column an ordinary name.
int key_condition(DB_INSTANCE*, const QO_LAYER* layer, const VYRWCHAR* column, const Text& value, Text* out) {
  Text table, shape;
  if (int rc = layer_names(*layer, &table, &shape)) return rc;
  if (!column || !db_ordinary_identifier(vyr::core::wstr(column))) return QO_INVALID_NAME;
  *out = table + u"." + vyr::core::wstr(column) + u" = " + value;
  return 0;
}

Text edit_table(const QO_LAYER& layer) {
  Text table, column;
  return layer_names(layer, &table, &column) == 0 ? table : Text();
}

// The shape column of an update on the stream, as its set-up found it among the columns
// it sets: DB2's edit streams keep their columns in their own parts, never in the
// stream's column list. The lookup only reads the stream.
int16_t edit_shape_column(const DB_STREAM* stream) {
  return db_update_stream_shape_column(const_cast<DB_STREAM*>(stream));
}

bool same_name(DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) { return a && b && db_compare_names(a, b) == 0; }

// A registered table's rows are named by its registration's row-id column.
int row_query_column(DB_INSTANCE*, const DB_REGINFO* registration, VYRWCHAR column[DB_REGINFO_NAME_LEN]) {
  if (!registration->rowid_column[0]) return QO_LOG_NO_ROWID_COLUMN;
  std::memcpy(column, registration->rowid_column, sizeof registration->rowid_column);
  return 0;
}

}  // namespace

const vyr::cli::EnvelopePolicy& db_envelope_policy() {
  static const vyr::cli::EnvelopePolicy p = [] {
    vyr::cli::EnvelopePolicy e{};
    e.envelope_sql = db_layer_envelope_build_sql;
    e.has_grid = whole_layer;
    e.grid_envelope = db_layer_full_extent;
    e.key_condition = key_condition;
    e.edit_table = edit_table;
    e.row_envelope = DB_exec_get_row_envelope;
    e.edit_shape_column = edit_shape_column;
    e.same_name = same_name;
    e.fetch_envelope = DB_exec_get_envelope;
    e.fid_condition_of = fid_condition;
    e.row_query_column = row_query_column;
    return e;
  }();
  return p;
}

}  // namespace vyr::db2

extern "C" {

int DB_envelope_get_id_list(DB_STREAM* stream, const DB_REGINFO* registration, const QO_LAYER* layer,
                            const int64_t* row_ids, int32_t count, int64_t envelope[4]) {
  return vyr::cli::db_envelope_get_id_list(vyr::db2::db_envelope_policy(), stream, registration, layer, row_ids, count,
                                           envelope);
}

}  // extern "C"
