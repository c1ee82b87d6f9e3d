// The statistics of a layer's shapes on Informix: one SELECT of each row's id, entity,
// points, envelope, area and length over the query's tables, a versioned read and a log
// file's ids, counted by the family's scan.
#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "layers/ifx_layer_sql.h"
#include "stream/ifx_stream_values.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_stats_scan.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// "SELECT <row id>, QO_VyrEntity(<shape>), ... FROM <the log file's ids> LF_, <the other
// tables>, <the layer's>" with the client's condition and the log file's rows. The
// columns are qualified by the layer's table (or its alias), which a join needs.
int db_layer_stats_make_query(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                              const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, LayerSql* out) {
  if (!out) return QO_INVALID_PARAM_VALUE;
  *out = LayerSql{};
  const Text table = vyr::core::wstr(layer->table_name);
  const Text column = vyr::core::wstr(layer->spatial_column);
  const Text owner = vyr::core::wstr(layer->owner);
  if (!db_plain_name(table) || !db_plain_name(column) || !db_plain_name(owner)) return QO_INVALID_PARAM_VALUE;
  Text filter;
  if (int rc = db_layer_filter(inst, tables, state, &filter)) return rc;
  const DB_LOGFILE_INFO* own_log = db_layer_unjoined_log(state, log);
  Text log_rows;
  if (own_log && !(own_log->flags & DB_LOG_LAYER))
    if (int rc = db_layer_log_rows(inst, *own_log, &log_rows)) return rc;

  LayerSql from;
  if (own_log) db_layer_log_ids_table(inst, *own_log, &from);
  Text qualifier;
  if (int rc = db_layer_from_tables(inst, layer, tables, state, log, owner + u"." + table, &from, &qualifier))
    return rc;

  DB_REGINFO reg{};
  if (!db_registration_by_name(inst, owner + u"." + table, &reg)) return QO_TABLE_NOREGISTERED;
  const Text rowid = vyr::core::wstr(reg.rowid_column);
  if (!rowid.empty() && !db_plain_name(rowid)) return QO_INVALID_PARAM_VALUE;
  // A table without a row-id column still holds the layer's shapes: each row is a
  // feature, without an id to range over (nor a log file's ids to meet).
  if (rowid.empty() && own_log) return QO_NO_VYR_ROWID_COLUMN;
  const Text id = rowid.empty() ? Text(u"0") : qualifier + u"." + rowid;

  const Text shape = qualifier + u"." + column;
  out->text = u"SELECT " + id + u", QO_VyrEntity(" + shape + u"), ST_NumPoints(" + shape +
              u"), QO_Xmin(" + shape + u"), QO_Ymin(" + shape + u"), QO_Xmax(" + shape + u"), QO_Ymax(" + shape +
              u"), QO_Area(" + shape + u"), QO_Length(" + shape + u") FROM " + from.text;
  out->markers = std::move(from.markers);
  db_layer_where_open(&out->text, filter, own_log != nullptr);
  if (!own_log) return 0;
  if (own_log->flags & DB_LOG_LAYER)
    out->text += u" LF_.vyr_row_id = " + qualifier + u"." + rowid + u" ";
  else
    out->text += u" ( LF_.vyr_row_id = " + log_rows + u")";
  return 0;
}

int layer_stats(DB_INSTANCE* inst, int32_t layer_id, const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                const DB_LOGFILE_INFO* log, DB_LAYER_STATS* stats) {
  if (!inst || !stats) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  LayerSql sql;
  if (int rc = db_layer_stats_make_query(inst, layer, tables, state, log, &sql)) return rc;
  vyr::odbc::CliCursor cursor;
  int rc = db_layer_prepare_bound(inst, sql.text, sql.markers, &cursor);
  if (rc == 0) rc = cursor.execute();
  rc = vyr::cli::db_layer_stats_scan(cursor, rc, layer_id, stats);
  if (rc != 0 && rc != QO_OUT_OF_MEMORY) db_cli_set_instance_xerr(inst, cursor.lastError());
  return rc;
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_layer_get_stats(DB_INSTANCE* inst, int32_t layer_id, DB_LAYER_STATS* stats) {
  try {
    return vyr::informix::layer_stats(inst, layer_id, nullptr, nullptr, nullptr, stats);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_get_stats_by_logfile(DB_INSTANCE* inst, int32_t layer_id, const DB_QUERYINFO* tables,
                                  const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, DB_LAYER_STATS* stats) {
  try {
    return vyr::informix::layer_stats(inst, layer_id, tables, state, log, stats);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
