// Column statistics over the query's tables, the client's condition, a versioned read
// and a log file's ids, through the family's run. A layer's spatial column has none.
#include "layers/ifx_column_stats.h"

#include <string>
#include <string_view>
#include <utility>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "layers/ifx_layer_sql.h"
#include "stream/ifx_query_sql.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/column_stats_run.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The last two texts are halves of one expression, and their parentheses balance only when both
// are used around the same operand.
const vyr::cli::ColumnStatsTexts kTexts{u"min", u"avg", u"max", u"stdev", u"count(*)", u" (CAST((", u") AS FLOAT))"};

// A failed prepare's state as the run's code.
int prepare_code(const vyr::common::CursorError& e) {
  const auto is = [&](const char* state) { return db_sqlstate_is(e, state); };
  if (is("37000") || is("42601")) return QO_SQL_SYNTAX_ERROR;
  if (is("S0002")) return QO_TABLE_NOEXIST;
  if (is("S0022")) return QO_COLUMN_NOEXIST;
  // S1000 is ODBC 2's general error, so a prepare that fails without a more specific state counts
  // as not aggregatable, not as an I/O error.
  if (is("S1003") || is("S1000") || is("42884") || is("42907") || is("22005")) return QO_NOT_AGGREGATABLE;
  return QO_DB_IO_ERROR;
}

// Keeps the FROM text and its markers together, so that each SELECT of the run reads the same rows
// whatever its select list is.
class IfxStatsQuery final : public vyr::cli::ColumnStatsQuery {
 public:
  IfxStatsQuery(DB_INSTANCE* inst, LayerSql from) : inst_(inst), from_(std::move(from)) {}
  int prepare(const Text& select, bool order, vyr::odbc::CliCursor* cursor) override {
    // Ordering by the first selected column puts equal values next to each other, so distinct
    // values can be told apart in one pass.
    const Text sql = select + from_.text + (order ? u" order by 1" : u"");
    const int rc = db_layer_prepare_bound(inst_, sql, from_.markers, cursor, true);
    if (rc == 0) return 0;
    // The caller gets only a coarse code, so the server's own error is kept on the instance first.
    db_cli_set_instance_xerr(inst_, cursor->lastError());
    return prepare_code(cursor->lastError());
  }

 private:
  DB_INSTANCE* inst_;
  LayerSql from_;
};

// " FROM <the log file's ids> LF_, <tables> where (<condition>) and <the log file's
// rows>", a versioned table as its derived table; -103 for a layer's spatial column.
int db_attr_stats_prepare(DB_INSTANCE* inst, const Text& column, const DB_QUERYINFO* tables,
                          const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, LayerSql* from) {
  *from = LayerSql{};
  from->text = u" FROM ";
  const DB_LOGFILE_INFO* own_log = db_layer_unjoined_log(state, log);
  Text log_rows;
  if (own_log) {
    // The row condition is obtained before any table is added, but goes into the text last, after
    // the client's condition.
    if (int rc = db_layer_log_rows(inst, *own_log, &log_rows)) return rc;
    db_layer_log_ids_table(inst, *own_log, from);
  }
  for (int32_t i = 0; tables && i < tables->table_count; ++i) {
    const VYRWCHAR* t = tables->tables[i];
    Text name;
    if (int rc = db_layer_client_table(t, &name)) return rc;
    QO_LAYER* layer = nullptr;
    // A table that is no layer is accepted: it has no spatial column to refuse.
    const int rc = DB_layer_get_info_by_table_name(inst, nullptr, t, nullptr, nullptr, &layer);
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
    // The qualifier is dropped before the comparison: "roads.shape" gives "shape", and a name
    // without a dot stays whole.
    const Text bare = column.substr(column.rfind(u'.') == Text::npos ? 0 : column.rfind(u'.') + 1);
    if (rc == 0 && layer && vyr::core::wequal_nocase(bare, vyr::core::wstr(layer->spatial_column)))
      return QO_NOT_AGGREGATABLE;
    if (db_layer_table_versioned(state, i)) {
      if (int vrc = db_layer_versioned_table(inst, state, i, t, log, from)) return vrc;
      from->text += u",";
    } else {
      from->text += name + u",";
    }
  }
  // Removes the comma after the last table. The text starts as " FROM ", so back() always has a
  // character to read.
  if (from->text.back() == u',') from->text.pop_back();
  Text where;
  if (int rc = db_layer_filter(inst, tables, state, &where)) return rc;
  if (!where.empty()) from->text += u" where (" + where + u")";
  // The client's condition is already in parentheses, so with "a = 1 or b = 2" the log restriction
  // applies to both alternatives.
  if (own_log) from->text += Text(where.empty() ? u" where " : u" and ") + u" LF_.vyr_row_id = " + log_rows;
  return 0;
}

// Needs a non-null inst and stats. The old error and statistics are cleared before any check, so a
// refused call leaves empty statistics, not those of an earlier column.
int db_attr_calculate_stats(DB_INSTANCE* inst, const VYRWCHAR* column_text, int32_t mask, const DB_QUERYINFO* tables,
              const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, int32_t max_distinct, int32_t* column_size,
              DB_COLUMN_STATS* stats) {
  vyr_xerr_clear(&inst->common.xerr);
  *stats = DB_COLUMN_STATS{};
  // A null name becomes an empty one, and both end as a missing column.
  const Text column = column_text ? vyr::core::wstr(column_text) : Text();
  if (column.empty()) return QO_COLUMN_NOEXIST;
  if (!db_plain_name(column, u".")) return QO_INVALID_PARAM_VALUE;
  LayerSql from;
  if (int rc = db_attr_stats_prepare(inst, column, tables, state, log, &from)) return rc;
  IfxStatsQuery query(inst, std::move(from));
  return vyr::cli::db_column_stats_run(kTexts, query, column, mask, max_distinct, column_size, stats);
}

}  // namespace

const vyr::common::ColumnStats& db_column_stats() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const vyr::common::ColumnStats stats{db_attr_calculate_stats};
  return stats;
}

}  // namespace vyr::informix
