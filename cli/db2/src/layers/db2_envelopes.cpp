// The envelope exports of DB2's layers over its envelope SELECTs (stream/db2_envelope_sql.h):
// the whole layer or a query, a row, listed ids, a log file's rows, an update's row and a
// deleted row.
#include "stream/db2_envelope_sql.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/envelope_runs.h"

extern "C" {

// Like the other exports here, this passes db_envelope_policy() to the family's shared run and
// returns its code unchanged. DB2's own SQL sits behind that policy, so a change to a statement
// belongs there and reaches all six exports.
int DB_layer_calculate_envelope(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                const DB_STATE_SELECT* state, int32_t whole_layer, double envelope[4], double* zmin,
                                double* zmax) {
  return vyr::cli::db_layer_calculate_envelope(vyr::db2::db_envelope_policy(), inst, layer, tables, state, whole_layer,
                                               envelope, zmin, zmax);
}

// Works on a stream, not an instance, and takes no state selection; the row's key travels last.
int DB_layer_calculate_row_envelope(DB_STREAM* stream, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                    int32_t whole_layer, double envelope[4], double* zmin, double* zmax,
                                    const int64_t* key) {
  return vyr::cli::db_layer_calculate_row_envelope(vyr::db2::db_envelope_policy(), stream, layer, tables, whole_layer,
                                                   envelope, zmin, zmax, key);
}

// The envelope is four int64_t values here, where the layer, row and log file exports fill
// doubles, so a caller's buffer can't be shared between the two kinds.
int DB_envelope_get_by_fids(DB_STREAM* stream, const QO_LAYER* layer, int32_t count, const int64_t* fids,
                            int64_t envelope[4]) {
  return vyr::cli::db_envelope_get_by_fids(vyr::db2::db_envelope_policy(), stream, layer, count, fids, envelope);
}

// The log file comes on top of the query's tables and state, which still apply.
int DB_envelope_get_by_logfile(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_LOGFILE_INFO* log,
                               const DB_QUERYINFO* tables, const DB_STATE_SELECT* state, double envelope[4],
                               double* zmin, double* zmax) {
  return vyr::cli::db_envelope_get_by_logfile(vyr::db2::db_envelope_policy(), inst, layer, log, tables, state,
                                              envelope, zmin, zmax);
}

// The two unnamed integers are accepted for the export's signature only; nothing passed in them
// reaches the shared run. No layer comes in either: layer_id is an output.
int DB_envelope_get_rows_update(DB_STREAM* stream, int32_t, double envelope[4], int32_t, const int64_t* const* key,
                                const VYRWCHAR* key_column, int32_t* layer_id) {
  return vyr::cli::db_envelope_get_rows_update(vyr::db2::db_envelope_policy(), stream, envelope, key, key_column,
                                               layer_id);
}

// Picks its row by row_id, whereas DB_envelope_get_delete uses the condition of the stream's
// set-up delete.
int DB_envelope_get_delete_by_id(DB_STREAM* stream, const DB_REGINFO* registration, int64_t row_id,
                                 int64_t envelope[4], int32_t* layer_id) {
  return vyr::cli::db_envelope_get_delete_by_id(vyr::db2::db_envelope_policy(), stream, registration, row_id,
                                                envelope, layer_id);
}

}  // extern "C"
