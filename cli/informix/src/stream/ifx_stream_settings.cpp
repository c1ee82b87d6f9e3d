// The stream settings a client makes before its operation: kept in the stream record,
// which the close returns to their defaults.
#include "stream/ifx_stream.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/stream_life.h"

extern "C" {

int DB_stream_set_cursor_type(DB_STREAM* stream, int32_t type) {
  return vyr::cli::db_stream_set_cursor_type(stream, type);
}

int DB_stream_set_schema_edit_mode(DB_STREAM* stream, int32_t mode) {
  return vyr::cli::db_stream_set_schema_edit_mode(stream, mode);
}

int DB_stream_set_noreg_insert_mode(DB_STREAM* stream, int32_t mode) {
  return vyr::cli::db_stream_set_noreg_insert_mode(stream, mode);
}

int DB_stream_set_noreg_dml_mode(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode) {
  return vyr::cli::db_stream_set_noreg_dml_mode(stream, table, column, mode);
}

}  // extern "C"
