// A column's statistics on a CLI back-end: one aggregate SELECT for the count, minimum,
// average, maximum and standard deviation (averaged again in double precision when the
// column holds integers), and one ordered scan for the distinct values. The FROM and
// WHERE part of both statements and the names of the aggregates are the build's.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/backend/statistics.h"
#include "vyr/column_def.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

// The DBMS's aggregate items over a column.
struct ColumnStatsTexts {
  const char16_t* minimum;  // "min"
  const char16_t* average;
  const char16_t* maximum;
  const char16_t* stddev;
  const char16_t* count;  // the row count item, e.g. "count(*)"
  // Before and after the column in the average taken in double precision.
  const char16_t* average_double_open;
  const char16_t* average_double_close;
};

// The statements of one request: the select list completed with its FROM and WHERE part
// (and ORDER BY the column) and prepared on the cursor.
class ColumnStatsQuery {
 public:
  virtual ~ColumnStatsQuery() = default;
  virtual int prepare(const std::u16string& select, bool order, vyr::odbc::CliCursor* cursor) = 0;
  // The select list of the distinct values' scan.
  virtual std::u16string distinct_select(const std::u16string& column) { return u"select " + column + u" "; }
  // The code of a failed execute of the aggregates (`distinct` false) or of the distinct
  // values' scan, the cursor's error at hand: by default a statement the DBMS cannot run
  // over the column is -103 for the aggregates, any other failure as the cursor gave it.
  virtual int execute_failure(int rc, vyr::odbc::CliCursor& cursor, bool distinct);
  // The distinct values' kind (DB_DISTINCT_*) of a column the family reads none of (a
  // 64-bit integer, say): -1 keeps it unsupported (-104).
  virtual int32_t distinct_kind(const DB_COLUMN_DEF& column) {
    (void)column;
    return -1;
  }
};

// The statistics the mask asks for into *stats (cleared by the caller). A -103 of the
// distinct scan's prepare is -104; -1003 keeps the first max_distinct values.
int db_column_stats_run(const ColumnStatsTexts& texts, ColumnStatsQuery& query, const std::u16string& column,
                        int32_t mask, int32_t max_distinct, int32_t* column_size, DB_COLUMN_STATS* stats);

}  // namespace vyr::cli
