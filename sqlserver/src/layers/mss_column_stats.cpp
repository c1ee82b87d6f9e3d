// A column's statistics over a query's tables (the run in vyr/cli/layers/column_stats_run.h):
// the FROM and WHERE part of its statements and T-SQL's aggregates; and a layer's spatial
// column emptied in committed batches.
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
#include "vyr/cli/layers/column_stats_run.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/decimal_text.h"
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

// Upper limit of shape values taken in one pass over a binary layer. The native form of the
// statement has no TOP, so its first pass changes every matching row.
constexpr int32_t kNullBatch = 10000;

Text stats_wide(const VYRWCHAR* s) { return s ? vyr::core::wstr(s) : Text(); }

// One request's inputs, borrowed for its whole run. column and where are references, so the
// strings behind them must outlive this object and each cursor prepare made from it.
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
  // The whole statement grows in this one string, with the finished select list at its front.
  Text from = select + u" from ";
  // A log file of a versioned table is applied by that table's versioned text.
  const DB_LOGFILE_INFO* log = db_state_select_has_log(q.state, q.log) ? nullptr : q.log;
  if (log) {
    TableNameParts parts;
    if (int rc = db_parse_table_name(stats_wide(log->name), user, &parts)) return rc;
    const Text data = db_make_logfile_data_table_name(inst, log, db_bare_part(parts.owner).c_str());
    from += u" (SELECT DISTINCT vyr_row_id FROM " + data;
    // The ids are narrowed to this log's data id unless the log is standalone and has no pool
    // table (pool_table zero or below); then the whole data table is read.
    if (!((log->flags & DB_LOG_STANDALONE) && log->pool_table <= 0))
      from += u" WHERE " + data + u".logfile_data_id = " + vyr::common::db_decimal(log->data_id);
    from += u") LF_, ";
  }
  // The layers are looked up before any table is written, so a request for a layer's own spatial
  // column ends here with QO_NOT_AGGREGATABLE. A table that is no layer is not an error and is
  // just passed over.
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
  // Each table takes one of three forms, tested in this order: the versioned text when the state
  // has an entry at the same position, the feature table when the name equals a layer's spatial
  // column, else the checked client name. Position matters: entry i of the state belongs to table
  // i of the query.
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
      // The feature table gets the spatial column's name as its alias, so conditions written as
      // column.field resolve against it.
      from += u" " + db_make_feature_table_name_for_layer(of, true) + u" " + stats_wide(of->spatial_column) + u",";
      continue;
    }
    Text item;
    if (int rc = db_client_table_sql(inst, t, user, &item)) return rc;
    from += u" " + item + u",";
  }
  // Every table item ends with a comma; the last one has to go before WHERE or ORDER BY follows.
  if (!from.empty() && from.back() == u',') from.pop_back();
  if (!q.where.empty()) from += u" where " + q.where;
  if (log) {
    // The log join follows the caller's condition with "and", or opens the WHERE itself when there
    // is none. Without it LF_ would pair with every row and the aggregates would count rows
    // outside the log.
    from += q.where.empty() ? u" where " : u" and ";
    const DB_REGINFO& reg = log->reginfo;
    // A layer log or a user-column log is matched through the column named in the log; other logs
    // use the registration's row-id column.
    const bool own_column = (log->flags & (DB_LOG_LAYER | DB_LOG_USER_COLUMN)) != 0;
    from += u" LF_.vyr_row_id = " + stats_wide(reg.owner) + u"." + stats_wide(reg.table_name) + u"." +
            (own_column ? stats_wide(log->column_name) + u" " : stats_wide(reg.rowid_column));
  }
  if (order) from += u" order by " + q.column;
  int rc = cursor->prepareOnPrimary(inst, nullptr, from);
  // An unsupported statement is reported as a column that cannot be aggregated; other codes pass
  // through unchanged.
  return rc == QO_UNSUPPORTED ? QO_NOT_AGGREGATABLE : rc;
}

// The statements of one request over the query's tables.
class MssStatsQuery final : public vyr::cli::ColumnStatsQuery {
 public:
  explicit MssStatsQuery(const StatsQuery& q) : q_(q) {}
  int prepare(const Text& select, bool order, vyr::odbc::CliCursor* cursor) override {
    return S_prepare_stats_query(q_, select, order, cursor);
  }
  // The text has no DISTINCT. Equal values come out next to each other only through the ORDER BY
  // that prepare adds when order is set.
  Text distinct_select(const Text& column) override { return (q_.log ? u"select  " : u"select ") + column + u" "; }

 private:
  const StatsQuery& q_;
};

// count_big returns a bigint, where count would fail above 2,147,483,647 rows. The last two texts
// are the halves of a cast around an expression: T-SQL's avg over an int column is itself an int,
// so 1 and 2 would average to 1 without it.
const vyr::cli::ColumnStatsTexts kMssStatsTexts{u"min", u"avg", u"max", u"stdev", u"count_big(*)",
                                                u" (cast ((", u") as double precision))"};

}  // namespace

int S_calculate_stats(DB_INSTANCE* inst, const VYRWCHAR* column_text, int32_t mask, const DB_QUERYINFO* tables,
                      const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, int32_t max_distinct,
                      int32_t* column_size, DB_COLUMN_STATS* stats) {
  DB_instance_clear_xerr(inst);
  // A null table name gives the same QO_INVALID_DATABASE as an unusable database. The caller's
  // stats are still untouched at this point and are reset only after the loop.
  for (int32_t i = 0; tables && i < tables->table_count; ++i)
    if (!tables->tables[i] || !db_database_is_usable(inst, tables->tables[i], nullptr)) return QO_INVALID_DATABASE;
  *stats = DB_COLUMN_STATS{};
  const Text column = stats_wide(column_text);
  // The column goes into the statement as text, so it passes the same check as the where clause
  // before anything is built from it.
  if (int rc = db_client_condition_check(column)) return rc;
  Text where = Text(db_sql_skip_where(tables ? stats_wide(tables->where) : Text()));
  if (int rc = db_client_condition_check(where)) return rc;
  where = db_versioned_where(tables, state, where);
  // The parentheses keep the caller's condition whole when the log join is added. For "a = 1 or b
  // = 2" the join would otherwise bind to "b = 2" alone, since AND binds tighter than OR.
  if (!where.empty()) where = u"(" + where + u")";
  const StatsQuery q{inst, column, tables, state, log, where};
  MssStatsQuery query(q);
  return vyr::cli::db_column_stats_run(kMssStatsTexts, query, column, mask, max_distinct, column_size, stats);
}

// One table's spatial column emptied: the statement runs until it changes no row, each
// batch committed.
int db_null_column_batches(DB_INSTANCE* inst, const QO_LAYER* layer, const Text& table, const Text& condition) {
  const Text c = stats_wide(layer->spatial_column);
  Text sql;
  if (!(layer->eflags & kLayerNativeStorage)) {
    // The inner SELECT picks up to kNullBatch values still set, and the join updates the rows
    // holding them. With 25,000 rows of distinct values the passes change 10,000, 10,000, 5,000
    // and then 0 rows, which ends the loop.
    sql = u"UPDATE " + table + u" SET " + c + u" = NULL FROM " + table + u" INNER JOIN (SELECT TOP " +
          vyr::common::db_decimal(kNullBatch) + u" " + c + u" FROM " + table + u" WHERE " + c + u" IS NOT NULL" +
          (condition.empty() ? Text() : u" AND (" + condition + u")") + u") _T1 ON " + table + u"." + c + u" = _T1." +
          c;
  } else {
    sql = u"UPDATE " + table + u" SET " + c + u" = NULL";
    // Layers with this mask bit carry a second column for the same shape; one statement clears
    // both, so no commit can leave one without the other.
    if (layer->layer_mask & 0x2000000) sql += u", KWX_GEOMATTR_DATA = NULL";
    // IS NOT NULL is what ends the loop: without it, rows already emptied would be counted as
    // changed on every pass.
    sql += u" WHERE " + c + u" IS NOT NULL";
    if (!condition.empty()) sql += u" AND (" + condition + u")";
  }
  vyr::odbc::CliCursor cursor;
  if (int rc = cursor.prepareOnPrimary(inst, nullptr, sql)) return rc;
  // The statement is prepared once and executed again after each commit. A failure leaves the
  // earlier batches committed, and a new call goes on with the rows still set.
  for (;;) {
    int32_t changed = 0;
    int rc = cursor.executeCount(&changed);
    // "No more rows" from an UPDATE means that nothing matched, so it counts as a finished pass
    // and not as an error.
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    if (rc != 0) return rc;
    if ((rc = db_trans_commit_or_restart(inst)) != 0) return rc;
    if (changed <= 0) return 0;
  }
}

const vyr::common::ColumnStats& db_column_stats() {
  static const vyr::common::ColumnStats stats{S_calculate_stats};
  return stats;
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_layer_null_spatial_column(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_REGINFO* registration,
                                 const VYRWCHAR* filter) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  try {
    // The condition is checked once and then used as it stands for both the business table and the
    // adds table, so it has to make sense in either.
    const Text condition = Text(db_sql_skip_where(filter ? vyr::core::wstr(filter) : Text()));
    if (int rc = db_client_condition_check(condition)) return rc;
    if (int rc = db_null_column_batches(inst, layer, db_make_layer_user_table_name(*layer), condition)) return rc;
    // Only a multiversioned registration has an adds table to empty. It comes second, so a failure
    // there leaves the business table already emptied and committed.
    if (registration && (registration->object_flags & DB_REG_MULTIVERSION))
      return db_null_column_batches(
          inst, layer,
          db_make_adds_table_name(inst, registration->registration_id, registration->database_name,
                                  registration->owner),
          condition);
    return 0;
  } catch (...) {
    // No exception may cross the C boundary; whatever was thrown is reported as out of memory.
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
