/*
 * Passes column statistics work on to the shared ODBC helpers and puts its own type classifier in
 * front, so that a column of the driver's time type gets the date kind.
 */
#include "schema/mss_stats_runs.h"

#include "vyr/cli/tables/stats_values.h"
#include "vyr/common/stats_runs.h"

namespace vyr::sqlserver {

// SQL Server's time type (SQL_SS_TIME2) reads as a date beside the ODBC types.
int db_stats_kind_of_sql_type(int32_t sql_type, int32_t* kind) {
  if (sql_type == -154) {
    *kind = vyr::common::kStatsKindDate;
    return 0;
  }
  return vyr::cli::db_stats_kind_of_odbc_type(sql_type, kind);
}

int db_stats_column_kind(DB_INSTANCE*, vyr::odbc::CliCursor& cursor, int32_t* kind, int32_t* size) {
  // The classifier above goes in as the callback; with the plain ODBC one, SQL_SS_TIME2 would not
  // be mapped here.
  return vyr::cli::db_stats_column_kind(cursor, db_stats_kind_of_sql_type, kind, size);
}

int db_stats_run_wide_text(const VYRWCHAR* text, int32_t length, int32_t max_runs, VYRWCHAR* previous,
                           int32_t* capacity, DB_DISTINCT_VALUES* runs) {
  return vyr::cli::db_stats_run_wide_text(text, length, max_runs, previous, capacity, runs);
}

}  // namespace vyr::sqlserver
