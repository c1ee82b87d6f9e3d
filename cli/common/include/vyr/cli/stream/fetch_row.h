// DB_stream_fetch_row on a CLI back-end: the next row of the stream's query into the
// caller's buffers, through the grid search or the shape-only array read when the query
// runs on those, each row's shape tested against the spatial filters, the SRID filter of
// an unregistered column applied, and the accepted row's id logged. How a row is read
// and a shape tested are the build's.
#pragma once

#include <cstdint>

#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/stream_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/feature.h"

namespace vyr::cli {

struct FetchRowCalls {
  StreamRecord* (*record)(DB_STREAM* stream);
  bool (*uses_grid_search)(DB_STREAM* stream);
  int (*grid_fetch_row)(DB_STREAM* stream, void** values, int16_t* indicators, int32_t* filter_results, int64_t* row_id);
  // The shape-only read: the next accepted shape, its feature id in the first buffer.
  int (*array_fetch)(DB_STREAM* stream, void** values, int16_t* indicators, int32_t* filter_results);
  // The query's statement, null when it has none.
  vyr::odbc::CliCursor* (*main_statement)(DB_STREAM* stream);
  // A layer query's hidden shape: true for a layer query, with the statement column of
  // the shape it appended (-1 none) and the record its shape is read into.
  bool (*layer_query_shape)(DB_STREAM* stream, int16_t* hidden, COMPRESSED_FEATURE** shape);
  // One row in the caller's buffers; *shape_null, *feature_id and *row_srid tell about
  // the shape column.
  int (*fetch_attr_row)(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, void** values, int16_t* indicators,
                        int16_t* shape_null, int64_t* feature_id, int32_t* row_srid);
  int (*read_layer_shape)(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int16_t column, COMPRESSED_FEATURE* shape,
                          int16_t* indicator);
  // 0 accepted, -1 passed over, else an error.
  int (*filter_row)(DB_STREAM* stream, COMPRESSED_FEATURE* shape, int16_t indicator, int32_t* filter_results);
  // The automatic log (vyr/cli/stream/auto_log.h) through the build's calls.
  int (*read_log_id)(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, void** values, int16_t* indicators,
                     int64_t feature_id, int64_t* id);
  int (*log_row)(DB_STREAM* stream, int64_t id);
};

// DB_stream_execute_query: the automatic log attached (or let go), the state followed,
// and the query's statement run, or its grid search or shape-only read set up; an
// executed statement runs again from its first row with the parameters bound anew.
struct ExecuteQueryCalls {
  StreamRecord* (*record)(DB_STREAM* stream);
  // Whether the stream holds a layer query, and whether its keyset restriction is on.
  bool (*layer_query)(DB_STREAM* stream);
  bool (*keyset_active)(DB_STREAM* stream);
  int (*open_auto_log)(DB_STREAM* stream, int32_t log_file);
  // A layer query reads the state chosen since it was set up.
  int (*follow_state)(DB_STREAM* stream, const DB_STATE_SELECT* state_select);
  bool (*uses_grid_search)(DB_STREAM* stream);
  int (*grid_search)(DB_STREAM* stream);
  // The query's statement, made at its first use; null without memory.
  vyr::odbc::CliCursor* (*main_statement)(DB_STREAM* stream);
  // A layer query's markers bound.
  int (*bind_layer_params)(DB_STREAM* stream, vyr::odbc::CliCursor* cursor);
  // Before a layer query's first execution: the filter shape appended and a statement
  // the describe cache described prepared.
  int (*ready_layer_query)(DB_STREAM* stream);
  int (*execute)(DB_STREAM* stream, vyr::odbc::CliCursor* cursor);
};

int db_stream_execute_query(DB_STREAM* stream, int32_t log_descriptor, const DB_STATE_SELECT* state_select, void** values,
                            const ExecuteQueryCalls& calls);

int db_stream_fetch_row(DB_STREAM* stream, void** values, int16_t* indicators, int32_t* filter_results, int64_t* row_id,
                        const FetchRowCalls& calls);

}  // namespace vyr::cli
