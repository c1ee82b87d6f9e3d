// Whether rows still hold a raster, and the raster ids of rows collected into temporary
// log files, so that rasters no row refers to any more can be deleted afterwards. How a
// DBMS quotes names, reads a value's raster id and adds a query's ids to a log file is
// the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/cli/statement/primary_calls.h"
#include "vyr/common/cursor.h"
#include "vyr/logfile_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_records.h"

namespace vyr::cli {

struct RasterIdLogPolicy {
  const PrimaryCalls* calls;
  // A column name as the statements write it.
  std::u16string (*column_name)(const VYRWCHAR* column);
  // The registration's table as the statements write it.
  std::u16string (*registered_name)(DB_INSTANCE* inst, const DB_REGINFO& registration);
  // The table that holds a log file's rows, for the connection's user.
  std::u16string (*log_data_table)(DB_INSTANCE* inst, const DB_LOGFILE_INFO* log);
  // What of a raster column's value is its raster id (the quoted column given).
  std::u16string (*raster_id_of)(const QO_RASTERCOLUMN& column, const std::u16string& column_sql);
  // The ids `column` of the rows `from` (the log file's table when null) and `condition`
  // select, added to an open log file.
  int (*add_ids_by_query)(DB_INSTANCE* inst, int32_t descriptor, const VYRWCHAR* column, const VYRWCHAR* from,
                          const VYRWCHAR* condition, int64_t* count);
  // The registration's table as the raster column lookup takes it; null: "db.owner.table".
  std::u16string (*lookup_name)(DB_INSTANCE* inst, const DB_REGINFO& registration) = nullptr;
  // A failed statement's diagnostics kept as the instance's extended error; null: none.
  void (*keep_error)(DB_INSTANCE* inst, const vyr::common::CursorError& error) = nullptr;
  // The query of the collected raster ids no row holds: `log_rows` selects the log
  // file's ids, the tables and column as the statements write them. Null: the tables
  // by alias ("r", "b", "a").
  std::u16string (*orphan_query)(const std::u16string& rasters, const std::u16string& log_rows,
                                 const std::u16string& business, const std::u16string& adds,
                                 const std::u16string& column) = nullptr;
};

// Empties a raster side table ("DELETE FROM"); 0 for an empty name.
int db_table_delete(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const std::u16string& table);

// *used when at least two rows of the base table (state 0) and its adds table hold the
// raster. The statement is prepared on `cursor` when `prepare` is set and bound and run
// again otherwise, on the connection of `kind`.
int db_is_raster_multiply_used(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const std::u16string& base,
                               const std::u16string& adds, const VYRWCHAR* rowid_column,
                               const VYRWCHAR* raster_column, int32_t raster_id, bool prepare,
                               vyr::odbc::CliCursor* cursor, bool* used, int32_t kind);

// Raster ids of rows collected into a new temporary log file (the caller's record is
// filled for it; the file is closed again before the return). `table` is the table whose
// rows are read. Rows of one state whose row ids the source log file lists:
int db_log_raster_ids_by_logfile(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration,
                                 const VYRWCHAR* table, const DB_LOGFILE_INFO* source, int64_t state_id,
                                 DB_LOGFILE_INFO* log);
// Business rows deleted in the delete states and adds rows of the add states, each set a
// list of ids:
int db_log_raster_ids_by_states(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration,
                                const std::u16string& adds, const std::u16string& deletes,
                                const std::vector<int64_t>& delete_states, const std::vector<int64_t>& add_states,
                                DB_LOGFILE_INFO* log);
// or a selection of state ids written by the caller (never a caller's text):
int db_log_raster_ids_by_states(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration,
                                const std::u16string& adds, const std::u16string& deletes,
                                const std::u16string& delete_states, const std::u16string& add_states,
                                DB_LOGFILE_INFO* log);
// Rows of the given states (*count the ids added):
int db_log_raster_ids_by_query(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration,
                               const VYRWCHAR* table, const std::vector<int64_t>& states, DB_LOGFILE_INFO* log,
                               int64_t* count);
// Rows under the engine's condition (checked as one condition, -42 otherwise):
int db_log_raster_ids_by_condition(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const DB_REGINFO* registration,
                                   const VYRWCHAR* table, const std::u16string& condition, DB_LOGFILE_INFO* log);

// The rasters a log file collected that no row of `business` nor `adds` holds any more
// (`rasters` the column's raster table, the tables as the statements write them),
// deleted with their bands, each committed when `commit` is set (else left to the
// caller's unit of work). The ids are read first; a failed deletion ends with its code.
int db_delete_orphan_rasters_by_log(const RasterIdLogPolicy& p, DB_INSTANCE* inst, const QO_RASTERCOLUMN& column,
                                    const DB_LOGFILE_INFO& log, const std::u16string& rasters,
                                    const std::u16string& business, const std::u16string& adds, int32_t commit);

}  // namespace vyr::cli
