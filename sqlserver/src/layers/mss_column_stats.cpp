// A column's statistics over a query's tables: one aggregate SELECT for the count,
// minimum, average, maximum and standard deviation, and one ordered scan for the
// distinct values; and a layer's spatial column emptied in committed batches.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_client_sql.h"
#include "catalog/mss_layer_flags.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_connect.h"
#include "connection/mss_cli_profile.h"
#include "layers/mss_column_stats.h"
#include "layers/mss_envelope.h"
#include "schema/mss_privileges.h"
#include "stream/mss_column_defs.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/common/stats_runs.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kNullBatch = 10000;

Text stats_wide(const VYRWCHAR* s) { return s ? vyr::core::wstr(s) : Text(); }
Text stats_number(int64_t n) { return vyr::core::widen(std::to_string(n)); }

bool numeric_type(int32_t t) { return t >= DB_CT_SMALLINT && t <= DB_CT_DOUBLE; }

struct StatsQuery {
  DB_INSTANCE* inst;
  const Text& column;
  const DB_QUERYINFO* tables;
  const DB_STATE_SELECT* state;
  const DB_LOGFILE_INFO* log;
  const Text& where;
};

// The select list completed with FROM, WHERE (and ORDER BY) and prepared on the cursor.
int S_prepare_stats_query(const StatsQuery& q, const Text& select, bool order, vyr::odbc::CliCursor* cursor) {
  DB_INSTANCE* inst = q.inst;
  const Text user = db_current_user_name(inst);
  Text from = select + u" from ";
  // A log file of a versioned table is applied by that table's versioned text.
  const DB_LOGFILE_INFO* log = db_state_select_has_log(q.state, q.log) ? nullptr : q.log;
  if (log) {
    TableNameParts parts;
    if (int rc = db_parse_table_name(stats_wide(log->name), user, &parts)) return rc;
    const Text data = db_make_logfile_data_table_name(inst, log, db_bare_part(parts.owner).c_str());
    from += u" (SELECT DISTINCT vyr_row_id FROM " + data;
    if (!((log->flags & DB_LOG_STANDALONE) && log->pool_table <= 0))
      from += u" WHERE " + data + u".logfile_data_id = " + stats_number(log->data_id);
    from += u") LF_, ";
  }
  std::vector<QO_LAYER*> layers;
  for (int32_t i = 0; q.tables && i < q.tables->table_count; ++i) {
    QO_LAYER* layer = nullptr;
    const int rc = DB_layer_get_info_by_table_name(inst, nullptr, q.tables->tables[i], nullptr, user.c_str(), &layer);
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
    if (rc != 0 || !layer) continue;
    if (db_equal_column_names(inst, q.column, user, stats_wide(layer->database_name), stats_wide(layer->owner),
                              stats_wide(layer->table_name), stats_wide(layer->spatial_column)))
      return QO_NOT_AGGREGATABLE;
    layers.push_back(layer);
  }
  for (int32_t i = 0; q.tables && i < q.tables->table_count; ++i) {
    const VYRWCHAR* t = q.tables->tables[i];
    if (db_state_table_is_versioned(q.state, i)) {
      Text item;
      if (int rc = db_versioned_table_sql(inst, q.state, i, t, &item)) return rc;
      from += u" " + item + u",";
      continue;
    }
    const QO_LAYER* of = nullptr;
    for (const QO_LAYER* l : layers)
      if (db_compare_names(inst, t, l->spatial_column) == 0) of = l;
    if (of) {
      from += u" " + db_make_feature_table_name_for_layer(of, true) + u" " + stats_wide(of->spatial_column) + u",";
      continue;
    }
    Text item;
    if (int rc = db_client_table_sql(inst, t, user, &item)) return rc;
    from += u" " + item + u",";
  }
  if (!from.empty() && from.back() == u',') from.pop_back();
  if (!q.where.empty()) from += u" where " + q.where;
  if (log) {
    from += q.where.empty() ? u" where " : u" and ";
    const DB_REGINFO& reg = log->reginfo;
    const bool own_column = (log->flags & (DB_LOG_LAYER | DB_LOG_USER_COLUMN)) != 0;
    from += u" LF_.vyr_row_id = " + stats_wide(reg.owner) + u"." + stats_wide(reg.table_name) + u"." +
            (own_column ? stats_wide(log->column_name) + u" " : stats_wide(reg.rowid_column));
  }
  if (order) from += u" order by " + q.column;
  int rc = cursor->prepareOnPrimary(inst, nullptr, from);
  return rc == QO_UNSUPPORTED ? QO_NOT_AGGREGATABLE : rc;
}

int S_get_distinct_values(const StatsQuery& q, int32_t max_distinct, int32_t* column_size, DB_DISTINCT_VALUES* d) {
  *d = DB_DISTINCT_VALUES{};
  if (q.column.empty()) return QO_COLUMN_NOEXIST;
  vyr::odbc::CliCursor cursor;
  int rc = S_prepare_stats_query(q, (q.log ? u"select  " : u"select ") + q.column + u" ", true, &cursor);
  if (rc == QO_NOT_AGGREGATABLE) return QO_NO_DISTINCT_VALUES;
  if (rc != 0) return rc;
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* sizes = nullptr;
  if ((rc = cursor.getColumnDefs(&n, &defs, &sizes, nullptr)) != 0) return rc;
  const int32_t type = n > 0 ? defs[0].type : 0;
  const int32_t size = n > 0 ? defs[0].size : 0;
  std::free(defs);
  std::free(sizes);
  switch (type) {
    case DB_CT_SMALLINT:
    case DB_CT_INTEGER: d->kind = DB_DISTINCT_INTEGER; break;
    case DB_CT_FLOAT:
    case DB_CT_DOUBLE: d->kind = DB_DISTINCT_DOUBLE; break;
    case DB_CT_STRING:
    case DB_CT_NSTRING: d->kind = DB_DISTINCT_STRING; break;
    case DB_CT_DATE: d->kind = DB_DISTINCT_DATE; break;
    default: return QO_NO_DISTINCT_VALUES;
  }
  if (column_size) *column_size = size;
  return vyr::common::db_stats_scan_distinct(cursor, cursor.execute(), d->kind, size, max_distinct, d);
}

}  // namespace

int S_calculate_stats(DB_INSTANCE* inst, const VYRWCHAR* column_text, int32_t mask, const DB_QUERYINFO* tables,
                      const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, int32_t max_distinct,
                      int32_t* column_size, DB_COLUMN_STATS* stats) {
  DB_instance_clear_xerr(inst);
  for (int32_t i = 0; tables && i < tables->table_count; ++i)
    if (!tables->tables[i] || !db_database_is_usable(inst, tables->tables[i], nullptr)) return QO_INVALID_DATABASE;
  *stats = DB_COLUMN_STATS{};
  const Text column = stats_wide(column_text);
  if (int rc = db_client_condition_check(column)) return rc;
  Text where = Text(db_sql_skip_where(tables ? stats_wide(tables->where) : Text()));
  if (int rc = db_client_condition_check(where)) return rc;
  where = db_versioned_where(tables, state, where);
  if (!where.empty()) where = u"(" + where + u")";
  const StatsQuery q{inst, column, tables, state, log, where};

  struct Asked {
    int32_t flag;
    const char16_t* function;
  };
  const Asked aggregates[] = {{DB_STATS_MIN, u"min"}, {DB_STATS_AVG, u"avg"}, {DB_STATS_MAX, u"max"},
                              {DB_STATS_STDDEV, u"stdev"}};
  Text list = u"select ", list_double = u"select ";
  std::vector<int32_t> order;
  for (const Asked& a : aggregates) {
    if (!(mask & a.flag)) continue;
    if (column.empty()) return QO_COLUMN_NOEXIST;
    list += Text(u" ") + a.function + u" (" + column + u"),";
    list_double += Text(u" ") + a.function +
                   (a.flag == DB_STATS_AVG ? u" (cast ((" + column + u") as double precision))," : u" (" + column + u"),");
    order.push_back(a.flag);
  }
  if (mask & DB_STATS_COUNT) {
    list += u"count_big(*),";
    list_double += u"count_big(*),";
    order.push_back(DB_STATS_COUNT);
  }
  if (!order.empty()) {
    list.pop_back();
    list_double.pop_back();
    vyr::odbc::CliCursor cursor;
    if (int rc = S_prepare_stats_query(q, list, false, &cursor)) return rc;
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    if (int rc = cursor.getColumnDefs(&n, &defs, nullptr, nullptr)) return rc;
    std::vector<int32_t> types(order.size(), 0);
    for (size_t i = 0; i < order.size() && i < size_t(n); ++i) types[i] = defs[i].type;
    std::free(defs);
    bool integer_average = false;
    for (size_t i = 0; i < order.size(); ++i) {
      if ((order[i] == DB_STATS_MIN || order[i] == DB_STATS_MAX) && !numeric_type(types[i])) return QO_NOT_AGGREGATABLE;
      if (order[i] == DB_STATS_AVG && (types[i] == DB_CT_SMALLINT || types[i] == DB_CT_INTEGER)) integer_average = true;
    }
    vyr::odbc::CliCursor averaged;
    vyr::odbc::CliCursor* run = &cursor;
    if (integer_average) {
      // Averaged over the column in double precision, not in the column's integers.
      if (int rc = S_prepare_stats_query(q, list_double, false, &averaged)) return rc;
      run = &averaged;
      for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == DB_STATS_AVG) types[i] = DB_CT_DOUBLE;
    }
    int rc = run->execute();
    if (rc == QO_UNSUPPORTED || rc == QO_SQL_SYNTAX_ERROR) return QO_NOT_AGGREGATABLE;
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc != 0) return rc;
    for (size_t i = 0; i < order.size(); ++i) {
      const int16_t c = int16_t(i + 1);
      int null = 0;
      double v = 0;
      if (order[i] == DB_STATS_COUNT) {
        int64_t count = 0;
        if ((rc = run->getInt64(c, &null, &count)) != 0) return rc;
        if (!null) stats->row_count = count;
        continue;
      }
      if (order[i] == DB_STATS_AVG && !numeric_type(types[i])) return QO_FAILURE;
      if (types[i] == DB_CT_FLOAT) {
        float f = 0;
        rc = run->getFloat(c, &null, &f);
        v = f;
      } else if (types[i] == DB_CT_SMALLINT || types[i] == DB_CT_INTEGER) {
        int32_t k = 0;
        rc = run->getInt(c, &null, &k);
        v = k;
      } else {
        rc = run->getDouble(c, &null, &v);
      }
      if (rc != 0) return rc;
      if (null) continue;
      if (order[i] == DB_STATS_MIN) stats->minimum = v;
      else if (order[i] == DB_STATS_AVG) stats->average = v;
      else if (order[i] == DB_STATS_MAX) stats->maximum = v;
      else stats->stddev = v;
    }
  }
  if (mask & DB_STATS_DISTINCT) {
    auto* d = static_cast<DB_DISTINCT_VALUES*>(std::calloc(1, sizeof(DB_DISTINCT_VALUES)));
    if (!d) return QO_OUT_OF_MEMORY;
    const int rc = S_get_distinct_values(q, max_distinct, column_size, d);
    if (rc != 0 && rc != QO_TOO_MANY_DISTINCT) {
      DB_distinct_values_free(d);
      std::free(d);
      return rc;
    }
    stats->distinct = d;
    return rc;
  }
  return 0;
}

// One table's spatial column emptied: the statement runs until it changes no row, each
// batch committed.
int db_null_column_batches(DB_INSTANCE* inst, const QO_LAYER* layer, const Text& table, const Text& condition) {
  const Text c = stats_wide(layer->spatial_column);
  Text sql;
  if (!(layer->eflags & kLayerNativeStorage)) {
    sql = u"UPDATE " + table + u" SET " + c + u" = NULL FROM " + table + u" INNER JOIN (SELECT TOP " +
          stats_number(kNullBatch) + u" " + c + u" FROM " + table + u" WHERE " + c + u" IS NOT NULL" +
          (condition.empty() ? Text() : u" AND (" + condition + u")") + u") _T1 ON " + table + u"." + c + u" = _T1." +
          c;
  } else {
    sql = u"UPDATE " + table + u" SET " + c + u" = NULL";
    if (layer->layer_mask & 0x2000000) sql += u", KWX_GEOMATTR_DATA = NULL";
    sql += u" WHERE " + c + u" IS NOT NULL";
    if (!condition.empty()) sql += u" AND (" + condition + u")";
  }
  vyr::odbc::CliCursor cursor;
  if (int rc = cursor.prepareOnPrimary(inst, nullptr, sql)) return rc;
  for (;;) {
    int32_t changed = 0;
    int rc = cursor.executeCount(&changed);
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc != 0) return rc;
    if ((rc = db_trans_commit_or_restart(inst)) != 0) return rc;
    if (changed <= 0) return 0;
  }
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_table_calculate_stats(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t mask, const DB_QUERYINFO* tables,
                             int32_t max_distinct, int32_t* column_size, DB_COLUMN_STATS* stats) {
  return vyr::common::db_stats_export_calculate(S_calculate_stats, inst, column, mask, tables,
                                                nullptr, nullptr, max_distinct, column_size, stats);
}

int DB_table_calculate_stats_by_logfile(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t mask,
                                        const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                                        const DB_LOGFILE_INFO* log, int32_t max_distinct, int32_t* column_size,
                                        DB_COLUMN_STATS* stats) {
  return vyr::common::db_stats_export_calculate(S_calculate_stats, inst, column, mask, tables,
                                                state, log, max_distinct, column_size, stats);
}

int DB_layer_null_spatial_column(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* registration,
                                 const VYRWCHAR* filter) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    const Text condition = Text(db_sql_skip_where(filter ? vyr::core::wstr(filter) : Text()));
    if (int rc = db_client_condition_check(condition)) return rc;
    if (int rc = db_null_column_batches(inst, layer, db_make_layer_user_table_name(*layer), condition)) return rc;
    if (registration && (registration->object_flags & DB_REG_MULTIVERSION))
      return db_null_column_batches(
          inst, layer,
          db_make_adds_table_name(inst, registration->registration_id, registration->database_name,
                                  registration->owner),
          condition);
    return 0;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
