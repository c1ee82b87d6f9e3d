// Column statistics over the query's tables and the client's condition, through the
// family's run. A layer's spatial column has none; versioned reads and log files wait for
// the versioning generator and the log files on Informix and answer "not available".
#include "layers/ifx_column_stats.h"

#include <string>
#include <string_view>
#include <utility>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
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

const vyr::cli::ColumnStatsTexts kTexts{u"min", u"avg", u"max", u"stdev", u"count(*)", u" (CAST((", u") AS FLOAT))"};

// A failed prepare's state as the run's code.
int prepare_code(const vyr::common::CursorError& e) {
  const std::string s = db_layer_sqlstate(e);
  if (s == "37000" || s == "42601") return QO_SQL_SYNTAX_ERROR;
  if (s == "S0002") return QO_TABLE_NOEXIST;
  if (s == "S0022") return QO_COLUMN_NOEXIST;
  if (s == "S1003" || s == "S1000" || s == "42884" || s == "42907" || s == "22005") return QO_NOT_AGGREGATABLE;
  return QO_DB_IO_ERROR;
}

class IfxStatsQuery final : public vyr::cli::ColumnStatsQuery {
 public:
  IfxStatsQuery(DB_INSTANCE* inst, Text from) : inst_(inst), from_(std::move(from)) {}
  int prepare(const Text& select, bool order, vyr::odbc::CliCursor* cursor) override {
    const Text sql = select + from_ + (order ? u" order by 1" : u"");
    const int rc = cursor->prepare(inst_, nullptr, sql, vyr::odbc::kCursorPrimary);
    if (rc == 0) return 0;
    db_cli_set_instance_xerr(inst_, cursor->lastError());
    return prepare_code(cursor->lastError());
  }

 private:
  DB_INSTANCE* inst_;
  Text from_;
};

// " FROM <tables> where <condition>"; -103 for a layer's spatial column.
int db_attr_stats_prepare(DB_INSTANCE* inst, const Text& column, const DB_QUERYINFO* tables, Text* from) {
  *from = u" FROM ";
  for (int32_t i = 0; tables && i < tables->table_count; ++i) {
    const VYRWCHAR* t = tables->tables[i];
    if (!t || !db_plain_name(vyr::core::wstr(t), u".:")) return QO_INVALID_PARAM_VALUE;
    QO_LAYER* layer = nullptr;
    const int rc = DB_layer_get_info_by_table_name(inst, nullptr, t, nullptr, nullptr, &layer);
    if (rc != 0 && rc != QO_LAYER_NOEXIST) return rc;
    const Text bare = column.substr(column.rfind(u'.') == Text::npos ? 0 : column.rfind(u'.') + 1);
    if (rc == 0 && layer && vyr::core::wequal_nocase(bare, vyr::core::wstr(layer->spatial_column)))
      return QO_NOT_AGGREGATABLE;
    *from += vyr::core::wstr(t) + u",";
  }
  if (from->back() == u',') from->pop_back();
  Text where = tables && tables->where ? vyr::core::wstr(tables->where) : Text();
  size_t at = where.find_first_not_of(u' ');
  if (at != Text::npos && where.size() - at >= 5 && vyr::core::wequal_nocase(where.substr(at, 5), u"where"))
    at = where.find_first_not_of(u' ', at + 5);
  where = at == Text::npos ? Text() : where.substr(at);
  if (where.find_first_not_of(u' ') == Text::npos) return 0;
  // One balanced piece of one statement.
  QueryText checked;
  if (int rc = checked.fragment(where)) return rc;
  *from += u" where (" + where + u")";
  return 0;
}

int db_attr_calculate_stats(DB_INSTANCE* inst, const VYRWCHAR* column_text, int32_t mask, const DB_QUERYINFO* tables,
              const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, int32_t max_distinct, int32_t* column_size,
              DB_COLUMN_STATS* stats) {
  vyr_xerr_clear(&inst->common.xerr);
  *stats = DB_COLUMN_STATS{};
  if ((state && state->filter_type != 0) || log) return QO_OPERATION_NOT_AVAILABLE;
  const Text column = column_text ? vyr::core::wstr(column_text) : Text();
  if (column.empty()) return QO_COLUMN_NOEXIST;
  if (!db_plain_name(column, u".")) return QO_INVALID_PARAM_VALUE;
  Text from;
  if (int rc = db_attr_stats_prepare(inst, column, tables, &from)) return rc;
  IfxStatsQuery query(inst, from);
  return vyr::cli::db_column_stats_run(kTexts, query, column, mask, max_distinct, column_size, stats);
}

}  // namespace

const vyr::common::ColumnStats& db_column_stats() {
  static const vyr::common::ColumnStats stats{db_attr_calculate_stats};
  return stats;
}

}  // namespace vyr::informix
