// Column statistics on DB2 over the query's tables, the client's condition, a versioned
// read and a log file's ids (stream/db2_stats_sql.h), through the family's run. A layer's
// spatial column has none; a failure's SQLSTATE says which code it is.
#include "layers/db2_column_stats.h"

#include <cstring>
#include <string>
#include <utility>

#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "stream/db2_layer_query.h"
#include "stream/db2_stats_sql.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/column_stats_run.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// DB2 averages integers as integers: the family averages them again over DOUBLE.
const vyr::cli::ColumnStatsTexts kTexts{u"min", u"avg", u"max", u"stddev", u"count(*)", u" (CAST(", u" AS DOUBLE))"};

// Exact numbers of up to 18 digits without a scale (DECIMAL and NUMERIC) read as 64-bit
// integers: their distinct values are kept as doubles. BIGINT (19 digits) has none.
constexpr int32_t kExactDigits = 18;

bool state_in(const vyr::common::CursorError& e, std::initializer_list<const char*> states) {
  for (const char* s : states)
    if (std::strcmp(e.sqlstate, s) == 0) return true;
  return false;
}

// A failed prepare's state as the run's code (the driver manager reports ODBC 2's 37000
// as 42000).
int prepare_code(const vyr::common::CursorError& e) {
  if (state_in(e, {"37000", "42000", "42601"})) return QO_SQL_SYNTAX_ERROR;
  if (state_in(e, {"42S02", "42704"})) return QO_TABLE_NOEXIST;
  if (state_in(e, {"42S22", "42703"})) return QO_COLUMN_NOEXIST;
  if (state_in(e, {"HY003", "HY000", "42884", "42907", "22005"})) return QO_NOT_AGGREGATABLE;
  return QO_DB_IO_ERROR;
}

class Db2ColumnQuery final : public vyr::cli::ColumnStatsQuery {
 public:
  Db2ColumnQuery(DB_INSTANCE* inst, Db2BoundSql from, Text column)
      : inst_(inst), from_(std::move(from)), column_(std::move(column)) {}
  int prepare(const Text& select, bool order, vyr::odbc::CliCursor* cursor) override {
    const Text sql = select + from_.text + (order ? u" order by " + column_ : Text());
    const int rc = db_stats_prepare(inst_, sql, from_.values, cursor);
    if (rc == 0 || rc == QO_INVALID_PARAM_VALUE) return rc;
    db_instance_set_cursor_xerr(inst_, cursor->lastError());
    return prepare_code(cursor->lastError());
  }
  int execute_failure(int, vyr::odbc::CliCursor& cursor, bool distinct) override {
    const vyr::common::CursorError& e = cursor.lastError();
    db_instance_set_cursor_xerr(inst_, e);
    if (distinct) {
      if (state_in(e, {"42S22", "HY000", "22005"})) return QO_NO_DISTINCT_VALUES;
      return state_in(e, {"37000", "42000"}) ? QO_SQL_SYNTAX_ERROR : QO_DB_IO_ERROR;
    }
    if (state_in(e, {"42S22", "HY000", "22005", "07006"})) return QO_NOT_AGGREGATABLE;
    if (state_in(e, {"37000", "42000"})) return QO_SQL_SYNTAX_ERROR;
    if (state_in(e, {"42S02", "42704"})) return QO_TABLE_NOEXIST;
    // HY009 too: a statement the driver refused has computed nothing.
    return QO_DB_IO_ERROR;
  }
  int32_t distinct_kind(const DB_COLUMN_DEF& c) override {
    return c.type == DB_CT_INT64 && c.size > 0 && c.size <= kExactDigits ? DB_DISTINCT_DOUBLE : -1;
  }

 private:
  DB_INSTANCE* inst_;
  Db2BoundSql from_;
  Text column_;
};

// Each dotted part of the column an ordinary name.
bool column_ok(const Text& column) {
  size_t at = 0;
  while (true) {
    const size_t dot = column.find(u'.', at);
    if (!db_ordinary_identifier(column.substr(at, dot == Text::npos ? Text::npos : dot - at))) return false;
    if (dot == Text::npos) return true;
    at = dot + 1;
  }
}

// " FROM <the log file's ids> LF_, <tables> where (<condition>) and <the log file's
// rows>"; -103 when the column is a layer's spatial column.
int db_stats_build_from_clause(DB_INSTANCE* inst, const Text& column, const DB_QUERYINFO* tables,
                               const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, Db2BoundSql* out) {
  const size_t dot = column.rfind(u'.');
  const Text bare = dot == Text::npos ? column : column.substr(dot + 1);
  for (int32_t i = 0; tables && tables->tables && i < tables->table_count; ++i) {
    QO_LAYER* layer = nullptr;
    const int rc = DB_layer_get_info_by_table_name(inst, nullptr, tables->tables[i], nullptr, nullptr, &layer);
    if (rc == QO_LAYER_NOEXIST) continue;
    if (rc != 0) return rc;
    if (layer && db_compare_names(bare.c_str(), layer->spatial_column) == 0) return QO_NOT_AGGREGATABLE;
  }
  Db2StatsQuery q;
  q.tables = tables, q.state = state, q.log = log;
  Db2StatsFrom parts;
  if (int rc = db_stats_from_part(inst, q, &parts)) return rc;
  out->text = u" FROM ";
  out->append(parts.from);
  out->append(parts.where);
  return 0;
}

int db_table_stats_compute(DB_INSTANCE* inst, const VYRWCHAR* column_text, int32_t mask, const DB_QUERYINFO* tables,
                           const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, int32_t max_distinct,
                           int32_t* column_size, DB_COLUMN_STATS* stats) {
  db_instance_xerr_clear(inst);
  *stats = DB_COLUMN_STATS{};
  const Text column = column_text ? vyr::core::wstr(column_text) : Text();
  if (column.empty()) return QO_COLUMN_NOEXIST;
  if (!column_ok(column)) return QO_INVALID_PARAM_VALUE;
  Db2BoundSql from;
  if (int rc = db_stats_build_from_clause(inst, column, tables, state, log, &from)) return rc;
  Db2ColumnQuery query(inst, std::move(from), column);
  return vyr::cli::db_column_stats_run(kTexts, query, column, mask, max_distinct, column_size, stats);
}

}  // namespace

const vyr::common::ColumnStats& db_column_stats() {
  static const vyr::common::ColumnStats stats{db_table_stats_compute};
  return stats;
}

}  // namespace vyr::db2
