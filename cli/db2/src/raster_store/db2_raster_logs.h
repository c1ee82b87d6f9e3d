// Rasters shared by rows and states, and the raster ids a versioned operation lets go,
// collected into temporary log files for the scan that deletes the rasters no row holds.
// Each filler fills the caller's log record and closes the log file again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/logfile_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/raster_column_record.h"
#include "vyr/reginfo.h"

namespace vyr::db2 {

// The collected rasters that neither the business table nor its adds table holds,
// deleted with their bands, each committed when `commit` is set (else left to the
// caller's unit of work); a failed deletion ends the scan with its code.
int db_rastercolumn_delete_orphan_rasters_by_log(DB_INSTANCE* inst, const DB_REGINFO* registration,
                                                 const QO_RASTERCOLUMN* column, const DB_LOGFILE_INFO* log,
                                                 int32_t commit);
// *used when two rows of the business table (state 0) and its adds table together hold
// the raster; prepared on `cursor` when `prepare` is set, else run again. Failures are
// the stream's extended error.
int db_is_raster_multiply_used(DB_STREAM* stream, const std::u16string& business, const std::u16string& adds,
                               const VYRWCHAR* selected, const VYRWCHAR* raster_column, int32_t raster_id,
                               bool prepare, vyr::odbc::CliCursor* cursor, bool* used);
// The same on the instance's primary connection, failures the instance's.
int db_is_raster_multiply_used(DB_INSTANCE* inst, const std::u16string& business, const std::u16string& adds,
                               const VYRWCHAR* selected, const VYRWCHAR* raster_column, int32_t raster_id,
                               bool prepare, vyr::odbc::CliCursor* cursor, bool* used);
// The raster ids of business rows deleted in the deleted states and of adds rows of the
// added states; of the table's rows in the states; of its rows of one state whose row
// ids a log file holds; of its rows under the engine's condition.
int db_raster_deleted_logfile_by_states(DB_INSTANCE* inst, const DB_REGINFO* registration, const std::u16string& adds,
                                        const std::u16string& deletes, const std::vector<int64_t>& deleted_states,
                                        const std::vector<int64_t>& added_states, DB_LOGFILE_INFO* log);
int db_raster_deleted_logfile_by_ids(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                     const std::vector<int64_t>& states, DB_LOGFILE_INFO* log);
int db_raster_deleted_logfile_by_state_log(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                           const DB_LOGFILE_INFO* rows, int64_t state_id, DB_LOGFILE_INFO* log);
int db_raster_deleted_logfile_by_sql(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                     const std::u16string& condition, DB_LOGFILE_INFO* log);

}  // namespace vyr::db2
