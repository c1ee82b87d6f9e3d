// The stream settings a client makes before its operation: kept in the stream record,
// which the close returns to their defaults. A stream takes no cursor type (its
// statements open with the one cursor they always have: the manifest answers it), nor a
// search shape of its own, which Informix's spatial filter text leaves to the client.
#include "stream/ifx_stream.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_query.h"
#include "vyr/cli/stream/stream_life.h"
#include "vyr/errors.h"

extern "C" {

int DB_stream_set_schema_edit_mode(DB_STREAM* stream, int32_t mode) {
  return vyr::cli::db_stream_set_schema_edit_mode(stream, mode);
}

int DB_stream_set_noreg_insert_mode(DB_STREAM* stream, int32_t mode) {
  return vyr::cli::db_stream_set_noreg_insert_mode(stream, mode);
}

int DB_stream_set_noreg_dml_mode(DB_STREAM* stream, const VYRWCHAR* table, const VYRWCHAR* column, int32_t mode) {
  return vyr::cli::db_stream_set_noreg_dml_mode(stream, table, column, mode);
}

// The client binds its search shape in the predicate its own text holds; a layer query
// filters by envelope and the in-memory test of its shapes.
int DB_stream_set_spatial_filter_shape(DB_STREAM*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                       const double*, const double*, COMPRESSED_FEATURE*) {
  return QO_FUNCTION_NOT_SUPPORTED;
}

}  // extern "C"
