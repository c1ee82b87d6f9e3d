// The run array of column statistics: a sorted column's values turned into distinct
// values and their counts. The array grows 50 entries at a time; an entry of a text
// kind owns a text buffer of the column's length.
#pragma once

#include <cstdint>
#include <functional>

#include "vyr/backend/statistics.h"

namespace vyr::common {

class Cursor;

constexpr int32_t kStatsRunGrowth = 50;

// Value kinds of the run collectors (the distinct-value kinds, and wide text).
constexpr int32_t kStatsKindInteger = DB_DISTINCT_INTEGER;
constexpr int32_t kStatsKindDouble = DB_DISTINCT_DOUBLE;
constexpr int32_t kStatsKindText = DB_DISTINCT_STRING;
constexpr int32_t kStatsKindDate = DB_DISTINCT_DATE;
constexpr int32_t kStatsKindWideText = 14;

// Grows the array by kStatsRunGrowth entries (zeroed; each with a text buffer of
// `length` characters and its end for the text kinds); QO_OUT_OF_MEMORY leaves the
// array as it was.
int db_stats_grow_value_array(DB_DISTINCT_ENTRY** runs, int32_t* capacity, int32_t kind, int32_t length);
// Frees the array and the text buffers of its first `capacity` entries.
void db_stats_free_value_array(DB_DISTINCT_ENTRY* runs, int32_t capacity, int32_t kind);

// The distinct values a statistics run handed out (their texts, then the entries), and
// the statistics record's own distinct values; both leave the record empty.
void db_stats_release_distinct(DB_DISTINCT_VALUES* values);
void db_stats_release(DB_COLUMN_STATS* stats);

// The distinct values of an executed cursor's first column, its rows sorted: `rc` is the
// execute's result, `kind` one of DB_DISTINCT_* as the back-end chose it for the column,
// texts read up to `width` characters. NULLs are skipped; equal neighbours add to the
// last entry's count; a new value past max_distinct (above 0) ends the scan with -1003,
// the entries so far kept. A fetch or read failure is returned as the cursor gave it.
int db_stats_scan_distinct(Cursor& cursor, int rc, int32_t kind, int32_t width, int32_t max_distinct,
                           DB_DISTINCT_VALUES* out);

// The distinct-values step of a statistics run: a new record filled by `read` and
// handed to stats->distinct, kept on success and on QO_TOO_MANY_DISTINCT (the values so
// far); any other failure frees it. `read`'s result is returned.
int db_stats_read_distinct(DB_COLUMN_STATS* stats, const std::function<int(DB_DISTINCT_VALUES*)>& read);

// The statistics of one column as a back-end computes them: over the query's tables,
// a versioned read (null: none) and a log file's rows (null: all rows).
using StatsCalculator = int (*)(DB_INSTANCE* instance, const VYRWCHAR* column, int32_t mask,
                                const DB_QUERYINFO* tables, const DB_STATE_SELECT* state,
                                const DB_LOGFILE_INFO* log, int32_t max_distinct, int32_t* column_size,
                                DB_COLUMN_STATS* stats);
// DB_table_calculate_stats (state and log null) and DB_table_calculate_stats_by_logfile:
// QO_INVALID_POINTER without an instance or a record; running out of memory,
// QO_OUT_OF_MEMORY.
int db_stats_export_calculate(StatsCalculator calculate, DB_INSTANCE* instance, const VYRWCHAR* column, int32_t mask,
                              const DB_QUERYINFO* tables, const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log,
                              int32_t max_distinct, int32_t* column_size, DB_COLUMN_STATS* stats);

// A back-end's column statistics, as its root gives them (BackendServices::column_stats)
// to the exports written once in common/exports/column_stats.
struct ColumnStats {
  StatsCalculator calculate;
};

}  // namespace vyr::common
