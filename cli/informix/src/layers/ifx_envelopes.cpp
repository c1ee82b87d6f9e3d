// Envelopes of a layer's shapes on Informix: one aggregate SELECT of the spatial type's
// extent functions over the query's tables and the client's condition, or for a whole
// layer the box of its R-tree index through the engine's routine, its names bound.
// A versioned table is read through its derived table, a log file's rows through its
// ids; every value a marker takes is bound.
#include <string>
#include <string_view>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "layers/ifx_layer_sql.h"
#include "stream/ifx_envelope_ids.h"
#include "stream/ifx_stream_values.h"
#include "stream/ifx_query_sql.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/envelope_runs.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// "SELECT min(QO_Xmin(t.c)),..., max(QO_Zmax(t.c)) FROM <the log file's ids>, <the other
// tables>, <the layer's>", the client's condition in parentheses and the log file's rows;
// a versioned table stands as its derived table, named by its alias. The markers' values
// come with the text in its order.
int db_envelope_make_query(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                           const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, bool* where_started,
                           LayerSql* out) {
  *where_started = false;
  *out = LayerSql{};
  const Text table = vyr::core::wstr(layer->table_name);
  const Text column = vyr::core::wstr(layer->spatial_column);
  const Text database = vyr::core::wstr(layer->database_name);
  const Text owner = vyr::core::wstr(layer->owner);
  if (!db_plain_name(table) || !db_plain_name(column) || !db_plain_name(owner) || !db_plain_name(database))
    return QO_INVALID_PARAM_VALUE;
  Text filter;
  if (int rc = db_layer_filter(inst, tables, state, &filter)) return rc;
  const DB_LOGFILE_INFO* own_log = db_layer_unjoined_log(state, log);
  Text log_rows;
  if (own_log)
    if (int rc = db_layer_log_rows(inst, *own_log, &log_rows)) return rc;

  LayerSql from;
  if (own_log) from.text += db_layer_log_data_table(inst, *own_log) + u" LF_, ";
  Text qualifier;
  if (int rc = db_layer_from_tables(inst, layer, tables, state, log,
                                    (database.empty() ? Text() : database + u":") + owner + u"." + table, &from,
                                    &qualifier))
    return rc;

  const Text shape = qualifier + u"." + column;
  out->text = u"SELECT min(QO_Xmin(" + shape + u")),min(QO_Ymin(" + shape + u")),max(QO_Xmax(" + shape +
              u")),max(QO_Ymax(" + shape + u")),min(QO_Zmin(" + shape + u")),max(QO_Zmax(" + shape + u")) FROM " +
              from.text + u" ";
  out->markers = std::move(from.markers);
  *where_started = db_layer_where_open(&out->text, filter, own_log != nullptr);
  if (!own_log) return 0;
  // The data id is bound where its marker stands, after the derived tables' markers.
  const bool by_id = db_layer_log_by_data_id(*own_log);
  if (by_id) {
    out->text += u" ( LF_.logfile_data_id = ? AND ";
    out->markers.push_back({own_log->data_id, false});
  }
  out->text += u" LF_.vyr_row_id = " + log_rows + u" ";
  if (by_id) out->text += u" )";
  return 0;
}

// The policy's text: its markers wait on the instance for the reader.
int envelope_sql(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                 const DB_LOGFILE_INFO* log, bool* where_started, Text* sql) {
  inst->pending_envelope_markers.clear();
  LayerSql built;
  if (int rc = db_envelope_make_query(inst, layer, tables, state, log, where_started, &built)) return rc;
  for (const LayerMarker& m : built.markers) inst->pending_envelope_markers.emplace_back(m.value, m.wide);
  *sql = std::move(built.text);
  return 0;
}

// An envelope SELECT run with the values its markers take: columns 1-4 the envelope, 5-6
// the z range; no row leaves them empty. -20 for a missing table, -42 for a text the DBMS
// rejects, -51 otherwise with its diagnostics; `what` names the reader in the log.
int run_envelope(DB_INSTANCE* inst, const char* what, const Text& sql, const std::vector<LayerMarker>& markers,
                 double envelope[4], double* zmin, double* zmax) {
  envelope[0] = envelope[1] = DB_ENVELOPE_EMPTY_MIN;
  envelope[2] = envelope[3] = DB_ENVELOPE_EMPTY_MAX;
  *zmin = *zmax = 0;
  vyr::odbc::CliCursor c;
  int rc = db_layer_prepare_bound(inst, sql, markers, &c);
  if (rc == 0) rc = c.execute();
  if (rc == QO_NO_MORE_ROWS) return 0;
  double* outs[6] = {&envelope[0], &envelope[1], &envelope[2], &envelope[3], zmin, zmax};
  for (int i = 0; rc == 0 && i < 6; ++i) {
    int null = 0;
    double v = 0;
    rc = c.getDouble(i + 1, &null, &v);
    if (rc == 0 && !null) *outs[i] = v;
  }
  if (rc == 0) return 0;
  const vyr::common::CursorError& e = c.lastError();
  if (db_sqlstate_is(e, "S0002")) return QO_LAYER_NOEXIST;
  const std::string text = vyr::core::narrow(sql);
  if (db_sqlstate_is(e, "S0022") || db_sqlstate_is(e, "37000")) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "%s() SQL Error(%s).\n", what, text.c_str());
    return QO_SQL_SYNTAX_ERROR;
  }
  db_cli_set_instance_xerr(inst, c.lastError());
  MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "%s() Error(%d).\n", what, rc);
  return QO_DB_IO_ERROR;
}

// The markers the last envelope text left on the instance, taken.
std::vector<LayerMarker> take_pending(DB_INSTANCE* inst) {
  std::vector<LayerMarker> markers;
  for (const auto& [value, wide] : inst->pending_envelope_markers) markers.push_back({value, wide});
  inst->pending_envelope_markers.clear();
  return markers;
}

int DB_exec_get_envelope(DB_INSTANCE* inst, const Text& sql, double envelope[4], double* zmin, double* zmax) {
  return run_envelope(inst, "DB_exec_get_envelope", sql, take_pending(inst), envelope, zmin, zmax);
}

// The same with the row id for the marker of the row's condition, behind the text's own.
int DB_exec_get_row_envelope(DB_INSTANCE* inst, DB_STREAM*, const Text& sql, double envelope[4], double* zmin,
                             double* zmax, int64_t row_id) {
  std::vector<LayerMarker> markers = take_pending(inst);
  markers.push_back({row_id, true});
  return run_envelope(inst, "DB_exec_get_row_envelope", sql, markers, envelope, zmin, zmax);
}

// Listed feature ids are the registered row ids of the layer's table.
int fid_condition(DB_INSTANCE* inst, const QO_LAYER& layer, int32_t count, const int64_t* fids, Text* out) {
  const Text table = vyr::core::wstr(layer.table_name);
  DB_REGINFO reg{};
  if (!db_registration_by_name(inst, vyr::core::wstr(layer.owner) + u"." + table, &reg))
    return QO_TABLE_NOREGISTERED;
  const Text rowid = vyr::core::wstr(reg.rowid_column);
  if (rowid.empty()) return QO_NO_VYR_ROWID_COLUMN;
  if (!db_plain_name(rowid)) return QO_INVALID_PARAM_VALUE;
  *out = u" " + table + u"." + rowid + u" in (";
  for (int32_t i = 0; i < count; ++i) *out += vyr::core::widen(std::to_string(fids[i])) + u",";
  out->back() = u')';
  return 0;
}

// "<the layer's table>.<key column> = <value>", the column a plain name.
int key_condition(DB_INSTANCE*, const QO_LAYER* layer, const VYRWCHAR* column, const Text& value, Text* out) {
  if (!column || !db_plain_name(vyr::core::wstr(column))) return QO_INVALID_NAME;
  *out = vyr::core::wstr(layer->table_name) + u"." + vyr::core::wstr(column) + u" = " + value;
  return 0;
}

// The layer's box from its R-tree index, its names bound: the routine answers minx, maxx,
// miny, maxy, four zeros for a layer without shapes (the empty envelope).
int DB_spix_get_envelope(DB_INSTANCE* inst, const Text& sql, const VYRWCHAR* const names[3], double envelope[4]) {
  const int32_t pairs[] = {DB_CT_NSTRING, 64, DB_CT_NSTRING, 320, DB_CT_NSTRING, 64};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr, sql, 3, pairs, true, vyr::odbc::kCursorPrimary);
  for (int i = 0; i < 3 && rc == 0; ++i) rc = c.setWString(i + 1, 0, names[i]);
  if (rc == 0) rc = c.executeQuery();
  double box[4] = {};
  for (int i = 0; i < 4 && rc == 0; ++i) {
    int ind = 0;
    rc = c.getDouble(i + 1, &ind, &box[i]);
  }
  if (rc == QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_exec_get_envelope() Error fetching. (%d)\n", rc);
    return 0;
  }
  if (rc != 0) {
    const vyr::common::CursorError& e = c.lastError();
    if (db_sqlstate_is(e, "S0002")) return QO_LAYER_NOEXIST;
    if (db_sqlstate_is(e, "S0022") || db_sqlstate_is(e, "37000")) return QO_SQL_SYNTAX_ERROR;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_spix_get_envelope()  Error(%d).\n", rc);
    db_cli_set_instance_xerr(inst, c.lastError());
    return QO_DB_IO_ERROR;
  }
  if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) {
    envelope[0] = envelope[1] = 9.223372036854775808e18;
    envelope[2] = envelope[3] = 0;
    return 0;
  }
  envelope[0] = box[0], envelope[1] = box[2], envelope[2] = box[1], envelope[3] = box[3];
  return 0;
}

int db_layer_get_rtree_envelope(DB_INSTANCE* inst, const QO_LAYER* layer, double envelope[4], double* zmin,
                                double* zmax) {
  *zmin = *zmax = 0;
  const VYRWCHAR* names[] = {layer->owner, layer->table_name, layer->spatial_column};
  return DB_spix_get_envelope(inst, u"{call " + db_make_vyr_object_name(inst, u"vyr_rtree_box", true) + u" (?, ?, ?)}",
                              names, envelope);
}

bool has_rtree(const QO_LAYER&) { return true; }

const vyr::cli::EnvelopePolicy& envelopes() {
  static const vyr::cli::EnvelopePolicy p = [] {
    vyr::cli::EnvelopePolicy e{};
    e.envelope_sql = envelope_sql;
    e.has_grid = has_rtree;
    e.grid_envelope = db_layer_get_rtree_envelope;
    e.key_condition = key_condition;
    e.row_envelope = DB_exec_get_row_envelope;
    db_envelope_stream_parts(&e);
    e.fetch_envelope = DB_exec_get_envelope;
    e.fid_condition_of = fid_condition;
    return e;
  }();
  return p;
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_layer_calculate_envelope(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                const DB_STATE_SELECT* state, int32_t use_rtree, double envelope[4], double* zmin,
                                double* zmax) {
  return vyr::cli::db_layer_calculate_envelope(vyr::informix::envelopes(), inst, layer, tables, state, use_rtree,
                                               envelope, zmin, zmax);
}

int DB_layer_calculate_row_envelope(DB_STREAM* stream, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                    int32_t use_rtree, double envelope[4], double* zmin, double* zmax,
                                    const int64_t* row_id) {
  return vyr::cli::db_layer_calculate_row_envelope(vyr::informix::envelopes(), stream, layer, tables, use_rtree,
                                                   envelope, zmin, zmax, row_id);
}

int DB_envelope_get_by_fids(DB_STREAM* stream, const QO_LAYER* layer, int32_t count, const int64_t* fids,
                            int64_t envelope[4]) {
  return vyr::cli::db_envelope_get_by_fids(vyr::informix::envelopes(), stream, layer, count, fids, envelope);
}

int DB_envelope_get_by_logfile(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_LOGFILE_INFO* log,
                               const DB_QUERYINFO* tables, const DB_STATE_SELECT* state, double envelope[4],
                               double* zmin, double* zmax) {
  return vyr::cli::db_envelope_get_by_logfile(vyr::informix::envelopes(), inst, layer, log, tables, state, envelope,
                                              zmin, zmax);
}

int DB_envelope_get_rows_update(DB_STREAM* stream, int32_t, double envelope[4], int32_t,
                                const int64_t* const* row_id, const VYRWCHAR* rowid_column, int32_t* layer_id) {
  return vyr::cli::db_envelope_get_rows_update(vyr::informix::envelopes(), stream, envelope, row_id, rowid_column,
                                               layer_id);
}

int DB_envelope_get_delete_by_id(DB_STREAM* stream, const DB_REGINFO* registration, int64_t row_id,
                                 int64_t envelope[4], int32_t* layer_id) {
  return vyr::cli::db_envelope_get_delete_by_id(vyr::informix::envelopes(), stream, registration, row_id, envelope,
                                                layer_id);
}

}  // extern "C"
