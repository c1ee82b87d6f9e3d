// Layer queries and SELECTs on a stream: set-up, prepare with typed markers, binding in
// marker order, description, rowset sizing and row fetch with shapes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pg_cursor.h"
#include "pg_instance.h"
#include "pg_query_sql.h"

namespace vyr::pg {

struct PgStreamQuery {
  PgQuery q;
  bool layer_query = false;  // built by DB_stream_init_query_layer
  QO_LAYER layer_copy{};     // the caller's layer record when the stream took it

  // Every column of the statement; the first `reported` are the caller's.
  std::vector<DB_COLUMN_DEF> defs;
  std::vector<int32_t> sizes;
  std::vector<int64_t> oids;
  std::vector<int32_t> spatial_kinds;  // 7 ST_Geometry, 8 PostGIS, 0 other; kept for the caller
  int16_t reported = 0;
  int32_t shape_pos = -1, rowid_pos = -1, logid_pos = -1, geomattr_pos = -1, extra_shape_pos = -1;

  // Rowset sizing.
  std::vector<int32_t> row_sizes, row_types;
  int32_t rowset = 1, computed_rowset = 1, fetch_count = 0;
  int32_t exec_flags[2] = {0, 0};
  bool executed_once = false;

  PgBytes shape_bytes{0, nullptr};  // EWKB of the current row's shape
};

PgStreamQuery* db_stream_query_get(DB_STREAM* stream, bool create);
void db_stream_query_free(DB_STREAM* stream);

// Prepares text with one declaration per marker of the query's parameter list; the
// number of markers in the text must equal the list (-66 otherwise).
int db_stream_prepare_query(DB_STREAM* stream, const VYRWCHAR* text, bool savepoint);
// Caller's declarations only (an SQL text with "?" markers).
int db_stream_prepare_caller_params(DB_STREAM* stream, const VYRWCHAR* text);
int db_stream_bind_query_parameters(DB_STREAM* stream);
// Hidden columns and rowset size, before the first fetch of an execution.
int db_stream_execute_select(DB_STREAM* stream);
int db_stream_set_rowset_size(DB_STREAM* stream);
int db_stream_fetch_step(DB_STREAM* stream);

// Row width and rowset size from column sizes and DBMS type ids (pure).
int32_t db_rowset_size_for(const std::vector<int32_t>& sizes, const std::vector<int32_t>& types, int32_t budget,
                           int32_t maximum, int32_t previous, bool* variable_length);

}  // namespace vyr::pg
