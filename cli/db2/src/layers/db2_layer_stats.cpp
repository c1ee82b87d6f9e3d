// A layer's feature statistics on DB2: one SELECT of each row's registered id and the
// Spatial Extender's measures of its shape (entity, points, envelope, area, length) over
// the query's tables, a versioned read and a log file's ids, counted by the family's
// scan; and the largest registered row id of the layer's table.
#include <string>

#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "registry/db2_registration_lookup.h"
#include "stream/db2_layer_query.h"
#include "stream/db2_stats_sql.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_stats_scan.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// "SELECT <row id>, DB2GSE.VyrEntity(<shape>), ... FROM <the log file's ids> LF_, <the
// other tables>, <the layer's>", the client's condition and the log file's rows after it.
int db_layer_stats_build_sql(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                             const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, Db2BoundSql* out) {
  if (!out) return QO_INVALID_PARAM_VALUE;
  const Text column = db_statement_part(vyr::core::wstr(layer->spatial_column));
  if (column.empty()) return QO_INVALID_PARAM_VALUE;
  Db2StatsQuery q;
  q.layer = layer, q.tables = tables, q.state = state, q.log = log;
  Db2StatsFrom parts;
  if (int rc = db_stats_from_part(inst, q, &parts)) return rc;
  Text rowid;
  const int found = db_stats_layer_rowid(inst, *layer, &rowid);
  // A table without a row-id column still holds the layer's shapes: each row is a
  // feature, without an id to range over.
  if (found == QO_LOG_NO_ROWID_COLUMN) rowid = u"0";
  else if (found != 0) return found;
  else rowid = parts.qualifier + u"." + rowid;
  const Text shape = parts.qualifier + u"." + column + u")";
  out->text = u"SELECT " + rowid + u", DB2GSE.VyrEntity(" + shape + u", DB2GSE.VyrNumPoints(" +
              shape + u", DB2GSE.ST_MinX(" + shape + u", DB2GSE.ST_MinY(" + shape + u", DB2GSE.ST_MaxX(" + shape +
              u", DB2GSE.ST_MaxY(" + shape + u", DB2GSE.ST_Area(" + shape + u", DB2GSE.VyrLength(" + shape + u" FROM ";
  out->append(parts.from);
  out->append(parts.where);
  return 0;
}

int DB_get_layer_stats(DB_INSTANCE* inst, int32_t layer_id, const DB_QUERYINFO* tables,
                       const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, DB_LAYER_STATS* stats) {
  if (!inst || !stats) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  *stats = DB_LAYER_STATS{};
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  Db2BoundSql sql;
  if (int rc = db_layer_stats_build_sql(inst, layer, tables, state, log, &sql)) return rc;
  vyr::odbc::CliCursor cursor;
  int rc = db_stats_prepare(inst, sql.text, sql.values, &cursor);
  if (rc == QO_INVALID_PARAM_VALUE) return rc;
  if (rc == 0) rc = cursor.execute();
  rc = vyr::cli::db_layer_stats_scan(cursor, rc, layer_id, stats);
  if (rc == 0 || rc == QO_OUT_OF_MEMORY) return rc;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_get_layer_stats() Fetch Error(%d)\n", cursor.lastError().native);
  db_instance_set_cursor_xerr(inst, cursor.lastError());
  return QO_DB_IO_ERROR;
}

int layer_max_fid(DB_INSTANCE* inst, int32_t layer_id, int64_t* max_fid) {
  db_instance_xerr_clear(inst);
  *max_fid = 0;
  QO_LAYER* layer = nullptr;
  if (int rc = DB_layer_get_info(inst, nullptr, layer_id, &layer)) return rc;
  if (!layer) return QO_LAYER_NOEXIST;
  const Text owner = db_statement_part(vyr::core::wstr(layer->owner));
  const Text table = db_statement_part(vyr::core::wstr(layer->table_name));
  if (owner.empty() || table.empty()) return QO_INVALID_PARAM_VALUE;
  DB_REGINFO reg{};
  if (int rc = db_registration_get_by_name(inst, (owner + u"." + table).c_str(), &reg)) return rc;
  const Text rowid = vyr::core::wstr(reg.rowid_column);
  if (rowid.empty()) return QO_LOG_NO_ROWID_COLUMN;
  if (!db_ordinary_identifier(rowid)) return QO_INVALID_PARAM_VALUE;
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, u"SELECT MAX(" + rowid + u") FROM " + owner + u"." + table);
  if (rc == 0) rc = cursor.execute();
  int null = 0;
  int64_t value = 0;
  if (rc == 0) rc = cursor.getInt64(1, &null, &value);
  // An empty table's maximum is NULL: no id is taken yet.
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc == 0) {
    if (!null) *max_fid = value;
    return 0;
  }
  db_instance_set_cursor_xerr(inst, cursor.lastError());
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_get_layer_max_fid(%d) Exec/Fet Error(%d)\n", int(layer_id), rc);
  return QO_DB_IO_ERROR;
}

}  // namespace

}  // namespace vyr::db2

extern "C" {

int DB_layer_get_stats(DB_INSTANCE* inst, int32_t layer_id, DB_LAYER_STATS* stats) {
  try {
    return vyr::db2::DB_get_layer_stats(inst, layer_id, nullptr, nullptr, nullptr, stats);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_get_stats_by_logfile(DB_INSTANCE* inst, int32_t layer_id, const DB_QUERYINFO* tables,
                                  const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, DB_LAYER_STATS* stats) {
  try {
    return vyr::db2::DB_get_layer_stats(inst, layer_id, tables, state, log, stats);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

int DB_layer_get_max_fid(DB_INSTANCE* inst, int32_t layer_id, int64_t* max_fid) {
  if (!inst || !max_fid) return QO_INVALID_POINTER;
  try {
    return vyr::db2::layer_max_fid(inst, layer_id, max_fid);
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
