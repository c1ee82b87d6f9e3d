// Column statistics over a set of tables: the aggregate SELECT and the distinct values.
#pragma once

#include <cstdint>
#include <string>

#include "connection/pg_instance.h"
#include "vyr/backend/statistics.h"
#include "vyr/common/stats_runs.h"

struct DB_LOGFILE_INFO;
struct DB_QUERYINFO;
struct DB_STATE_SELECT;

namespace vyr::pg {

class DBCursor;

int db_table_calculate_stats_core(DB_INSTANCE* inst, const VYRWCHAR* column, int32_t mask, const DB_QUERYINFO* tables,
                                  const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, int32_t max_distinct,
                                  int32_t* column_size, DB_COLUMN_STATS* stats);
// What the root gives the column statistics exports written once in common.
const vyr::common::ColumnStats& db_column_stats();
// Completes "select ..." with the FROM list, the filter (one bracketed expression), the
// log file's join and, with order set, "order by" the column; prepares it on cur.
int db_stats_build_from_where(DB_INSTANCE* inst, const VYRWCHAR* column, const DB_QUERYINFO* tables,
                              const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, DBCursor& cur,
                              const VYRWCHAR* filter, int order, std::string* sql);
// Ascending distinct values with their counts; -1003 with the first `maximum` entries
// when there are more.
int db_stats_get_distinct_values(DB_INSTANCE* inst, const VYRWCHAR* column, const DB_QUERYINFO* tables,
                                 const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, const VYRWCHAR* filter,
                                 int32_t maximum, int32_t* size, DB_DISTINCT_VALUES* out);

}  // namespace vyr::pg
