// Whether rows still hold a raster, and the raster ids of rows collected into temporary
// log files: SQL Server's names, its ST_Raster value's raster id and its log-file insert
// handed to the shared collections.
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "catalog/mss_primary_calls.h"
#include "editing/mss_edit.h"
#include "logfile/mss_log.h"
#include "raster/mss_raster_store.h"
#include "vyr/cli/raster_store/raster_id_logs.h"

namespace vyr::sqlserver {

namespace {

// Built on the first call and shared by every function below. The entries are matched by position,
// so their order must follow the policy's fields. The lambdas capture nothing, which keeps
// connection state out of the shared object.
const vyr::cli::RasterIdLogPolicy& id_log_policy() {
  static const vyr::cli::RasterIdLogPolicy policy{
      &db_primary_calls(),
      db_edit_column_name,
      db_edit_registered_name,
      [](DB_INSTANCE* inst, const DB_LOGFILE_INFO* log) {
        // The user is looked up at each call, so the name follows the connection passed in.
        return db_make_logfile_data_table_name(inst, log, db_current_user_name(inst).c_str());
      },
      [](const QO_RASTERCOLUMN& column, const std::u16string& column_sql) {
        // An ST_Raster value carries its id as a property, while other storage has the id in the
        // column itself: [img] becomes [img].raster_id or stays [img].
        return db_raster_storage_kind(column) == kRasterKindStRaster ? column_sql + u".raster_id" : column_sql;
      },
      db_log_add_ids_by_query,
  };
  return policy;
}

}  // namespace

// Like the other functions here, it checks no argument itself and returns the shared function's
// code unchanged.
int db_table_delete(DB_INSTANCE* inst, const std::u16string& table) {
  return vyr::cli::db_table_delete(id_log_policy(), inst, table);
}

// The cursor and the prepare choice both come from the caller, so a statement can outlive one
// call.
int db_is_raster_multiply_used(DB_INSTANCE* inst, const std::u16string& base, const std::u16string& adds,
                               const VYRWCHAR* rowid_column, const VYRWCHAR* raster_column, int32_t raster_id,
                               bool prepare, vyr::odbc::CliCursor* cursor, bool* used, int32_t kind) {
  return vyr::cli::db_is_raster_multiply_used(id_log_policy(), inst, base, adds, rowid_column, raster_column,
                                              raster_id, prepare, cursor, used, kind);
}

int db_log_raster_ids_by_logfile(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                 const DB_LOGFILE_INFO* source, int64_t state_id, DB_LOGFILE_INFO* log) {
  return vyr::cli::db_log_raster_ids_by_logfile(id_log_policy(), inst, registration, table, source, state_id, log);
}

// The tables come as adds, then deletes, but the states as delete, then add. Both lists have the
// same type, so swapping them would still compile.
int db_log_raster_ids_by_states(DB_INSTANCE* inst, const DB_REGINFO* registration, const std::u16string& adds,
                                const std::u16string& deletes, const std::vector<int64_t>& delete_states,
                                const std::vector<int64_t>& add_states, DB_LOGFILE_INFO* log) {
  return vyr::cli::db_log_raster_ids_by_states(id_log_policy(), inst, registration, adds, deletes, delete_states,
                                               add_states, log);
}

// The same collection with the states given as text. Four neighbouring parameters share one type
// here, so only their order tells tables from states.
int db_log_raster_ids_by_states(DB_INSTANCE* inst, const DB_REGINFO* registration, const std::u16string& adds,
                                const std::u16string& deletes, const std::u16string& delete_states,
                                const std::u16string& add_states, DB_LOGFILE_INFO* log) {
  return vyr::cli::db_log_raster_ids_by_states(id_log_policy(), inst, registration, adds, deletes, delete_states,
                                               add_states, log);
}

// Rows are chosen by a list of states, and count is handed on for the shared function to use.
int db_log_raster_ids_by_query(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                               const std::vector<int64_t>& states, DB_LOGFILE_INFO* log, int64_t* count) {
  return vyr::cli::db_log_raster_ids_by_query(id_log_policy(), inst, registration, table, states, log, count);
}

// Rows are chosen by the caller's SQL condition, which is passed on as it stands.
int db_log_raster_ids_by_condition(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* table,
                                   const std::u16string& condition, DB_LOGFILE_INFO* log) {
  return vyr::cli::db_log_raster_ids_by_condition(id_log_policy(), inst, registration, table, condition, log);
}

}  // namespace vyr::sqlserver
