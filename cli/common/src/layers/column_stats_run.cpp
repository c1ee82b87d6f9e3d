// A column's statistics: the aggregate statement read back in the order of the request,
// and the distinct values folded from one sorted scan.
#include "vyr/cli/layers/column_stats_run.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/stats_runs.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using Text = std::u16string;

// A range test on the type code: it holds because every code between DB_CT_SMALLINT and
// DB_CT_DOUBLE counts as a number here.
bool numeric_type(int32_t t) { return t >= DB_CT_SMALLINT && t <= DB_CT_DOUBLE; }

// Prepares and describes the distinct select before running it, because the kind of list to build
// is chosen from the described column type. The result is reset first, so an early return leaves
// an empty list and not old values.
int S_get_distinct_values(ColumnStatsQuery& q, const Text& column, int32_t max_distinct, int32_t* column_size,
                          DB_DISTINCT_VALUES* d) {
  *d = DB_DISTINCT_VALUES{};
  if (column.empty()) return QO_COLUMN_NOEXIST;
  vyr::odbc::CliCursor cursor;
  int rc = q.prepare(q.distinct_select(column), true, &cursor);
  if (rc == QO_NOT_AGGREGATABLE) return QO_NO_DISTINCT_VALUES;
  if (rc != 0) return rc;
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t* sizes = nullptr;
  if ((rc = cursor.getColumnDefs(&n, &defs, &sizes, nullptr)) != 0) return rc;
  // What is needed is copied out before both arrays are freed, since getColumnDefs leaves them to
  // the caller. If no column is described, own_kind is -1, which the default branch refuses.
  const int32_t type = n > 0 ? defs[0].type : 0;
  const int32_t size = n > 0 ? defs[0].size : 0;
  const int32_t own_kind = n > 0 ? q.distinct_kind(defs[0]) : -1;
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
    default:
      // A type outside the common ones is accepted only when the query object maps it to a kind of
      // its own; a negative kind means it has none.
      if (own_kind < 0) return QO_NO_DISTINCT_VALUES;
      d->kind = own_kind;
      break;
  }
  // Written before the select runs, so the caller has the size even when execution then fails.
  if (column_size) *column_size = size;
  rc = cursor.execute();
  // An empty result is no failure here: the scan receives rc and so learns that there is no row to
  // fold.
  if (rc != 0 && rc != QO_NO_MORE_ROWS) return q.execute_failure(rc, cursor, true);
  return vyr::common::db_stats_scan_distinct(cursor, rc, d->kind, size, max_distinct, d);
}

}  // namespace

// An unsupported or syntax error from the aggregate statement is taken to mean that the column
// cannot be aggregated. The distinct select keeps the code it got.
int ColumnStatsQuery::execute_failure(int rc, vyr::odbc::CliCursor&, bool distinct) {
  if (!distinct && (rc == QO_UNSUPPORTED || rc == QO_SQL_SYNTAX_ERROR)) return QO_NOT_AGGREGATABLE;
  return rc;
}

// The aggregates run as one statement, and the distinct values follow from a second one. Each
// value is matched to its statistic by position alone: with the minimum and the count asked, order
// is {DB_STATS_MIN, DB_STATS_COUNT}, so result column 1 is the minimum and column 2 the count.
int db_column_stats_run(const ColumnStatsTexts& texts, ColumnStatsQuery& q, const Text& column, int32_t mask,
                        int32_t max_distinct, int32_t* column_size, DB_COLUMN_STATS* stats) {
  struct Asked {
    int32_t flag;
    const char16_t* function;
  };
  const Asked aggregates[] = {{DB_STATS_MIN, texts.minimum}, {DB_STATS_AVG, texts.average},
                              {DB_STATS_MAX, texts.maximum}, {DB_STATS_STDDEV, texts.stddev}};
  // Both texts are built side by side with the same items in the same order, so one order vector
  // serves whichever of them is run.
  Text list = u"select ", list_double = u"select ";
  std::vector<int32_t> order;
  for (const Asked& a : aggregates) {
    if (!(mask & a.flag)) continue;
    // Checked inside the loop, so a request for the row count alone needs no column name.
    if (column.empty()) return QO_COLUMN_NOEXIST;
    list += Text(u" ") + a.function + u" (" + column + u"),";
    list_double += Text(u" ") + a.function +
                   (a.flag == DB_STATS_AVG ? texts.average_double_open + column + texts.average_double_close + u","
                                           : u" (" + column + u"),");
    order.push_back(a.flag);
  }
  if (mask & DB_STATS_COUNT) {
    list += Text(texts.count) + u",";
    list_double += Text(texts.count) + u",";
    order.push_back(DB_STATS_COUNT);
  }
  if (!order.empty()) {
    // Every item ends in a comma, so the last one is cut from both lists; the test for an empty
    // order keeps this from eating the select keyword's space.
    list.pop_back();
    list_double.pop_back();
    vyr::odbc::CliCursor cursor;
    if (int rc = q.prepare(list, false, &cursor)) return rc;
    int16_t n = 0;
    DB_COLUMN_DEF* defs = nullptr;
    if (int rc = cursor.getColumnDefs(&n, &defs, nullptr, nullptr)) return rc;
    // A result column that was not described keeps type 0.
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
      if (int rc = q.prepare(list_double, false, &averaged)) return rc;
      run = &averaged;
      // The types came from the first statement, so the average is marked as a double here;
      // otherwise the loop below would read it with getInt and lose the fraction.
      for (size_t i = 0; i < order.size(); ++i)
        if (order[i] == DB_STATS_AVG) types[i] = DB_CT_DOUBLE;
    }
    int rc = run->execute();
    if (rc == QO_NO_MORE_ROWS) return 0;
    if (rc != 0) return q.execute_failure(rc, *run, false);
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
      // A null aggregate leaves its field in stats as the caller set it.
      if (null) continue;
      if (order[i] == DB_STATS_MIN) stats->minimum = v;
      else if (order[i] == DB_STATS_AVG) stats->average = v;
      else if (order[i] == DB_STATS_MAX) stats->maximum = v;
      else stats->stddev = v;
    }
  }
  if (mask & DB_STATS_DISTINCT)
    return vyr::common::db_stats_read_distinct(
        stats, [&](DB_DISTINCT_VALUES* d) { return S_get_distinct_values(q, column, max_distinct, column_size, d); });
  return 0;
}

}  // namespace vyr::cli
