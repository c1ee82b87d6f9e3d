// The SQL stream: the client's query as SQL text, prepared, described, executed with its
// parameters and fetched row by row into the caller's values; long values handed out in
// pieces. Spatial search is SQL only: the predicate comes from the spatial-filter text
// and the search shape is one more pair of parameters.
#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_sref.h"
#include "stream/td_stream.h"
#include "vyr/light/light_row_buffers.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

#define TD_FAMILY "dbsql_io"

namespace vyr::teradata {

int db_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql) {
  DB_INSTANCE* inst = stream->common.instance;
  LIGHT_CONNECTION* c = &inst->conn;
  if (c->sql_trace || c->exit_trace_always)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "INFO    db_stream_prepare_sql { .\\dbsql_io[%d] }\n\n{ %U }\n\n",
                     __LINE__, sql);
  return TD_EXIT(stream, vyr::light::db_stream_prepare_on(stream, c->hdbc, sql));
}

int db_stream_set_parameter_values(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int32_t first) {
  return vyr::light::db_stream_bind_parameters(stream, cursor, first, {SQL_LONGVARBINARY, SQL_TYPE_TIMESTAMP});
}

int db_stream_execute_sql(DB_STREAM* stream) {
  return TD_EXIT(stream, vyr::light::db_stream_execute_with(stream, db_init_attr_array, db_stream_set_parameter_values));
}

namespace sql_stream {

// The shape column of the current row decoded into the caller's shape.
int S_copy_feature_column(DB_STREAM* s) {
  const int shape = s->spatial_column_index;
  s->sql.row_lengths[shape] = s->sql.lengths[shape];
  return db_copy_feature_row(s);
}

// The current row into the caller's values and indicators.
int db_fetch_attr_row(DB_STREAM* s, void** values, int16_t* indicators) {
  return vyr::light::db_fetch_row_values(s, values, indicators, S_copy_feature_column);
}

}  // namespace sql_stream

}  // namespace vyr::teradata

using namespace vyr::teradata;

extern "C" {

int DB_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql, int32_t /*flag*/) {
  return TD_EXIT(stream, vyr::light::db_stream_prepare_with(stream, sql, u"SHOWVYR DbServer", db_stream_prepare_sql));
}

int DB_stream_describe_sql(DB_STREAM* stream, const DB_REGINFO* /*registration*/, int16_t* count, DB_COLUMN_DEF** defs,
                           QO_LAYER*** layers, int32_t** spatial_kinds) {
  return TD_EXIT(stream, vyr::light::db_stream_describe_with(stream, count, defs, layers, spatial_kinds,
                                                             db_describe_select));
}

int DB_stream_execute_query(DB_STREAM* stream, int32_t /*log_descriptor*/, int32_t /*rebuild*/,
                            const DB_STATE_SELECT* /*state_select*/, void** values) {
  return TD_EXIT(stream, vyr::light::db_stream_execute_query_with(stream, values, db_stream_execute_sql));
}

int DB_stream_fetch_row(DB_STREAM* stream, int32_t /*add_to_log*/, void** values, int16_t* indicators,
                        int32_t* /*filter_results*/, int64_t* row_id) {
  return TD_EXIT(stream,
                 vyr::light::db_stream_fetch_row_with(stream, values, indicators, row_id, sql_stream::db_fetch_attr_row));
}

int DB_stream_get_blob_segment(DB_STREAM* stream, int16_t column, int32_t size, int32_t* length, void* buffer) {
  return vyr::light::db_stream_get_blob_segment(stream, column, size, length, buffer);
}

int DB_stream_set_coordref(DB_STREAM* stream, int16_t column, KxCoordRef* coordref) {
  if (!stream || !stream->common.instance || !coordref) return QO_INVALID_POINTER;
  return TD_EXIT(stream, vyr::light::db_stream_set_coordref_with(stream, column, coordref, true));
}

int DB_stream_get_last_aincr_id(DB_STREAM* stream, int64_t* id) {
  if (!stream || !stream->common.instance || !id) return QO_INVALID_POINTER;
  *id = stream->common.instance->last_aincr_id;
  return TD_EXIT(stream, 0);
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
