// The next row of a stream's query.
#include "vyr/cli/stream/fetch_row.h"

#include <cstring>

#include "vyr/backend/stream_query.h"
#include "vyr/cli/stream/sql_statement.h"
#include "vyr/cli/stream/stream_life.h"
#include "vyr/column_def.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

int count_shape_columns(const StreamRecord* s) {
  int n = 0;
  for (int16_t i = 0; s->columns && i < s->column_count; ++i)
    if (s->columns[i].type == DB_CT_SHAPE) ++n;
  return n;
}

}  // namespace

int db_stream_execute_query(DB_STREAM* stream, int32_t log_descriptor, const DB_STATE_SELECT* state_select, void** values,
                            const ExecuteQueryCalls& calls) {
  if (!stream) return QO_INVALID_POINTER;
  StreamRecord* s = calls.record(stream);
  if (!s->common.instance) return QO_INVALID_POINTER;
  vyr_xerr_clear(&s->common.xerr);
  if (count_shape_columns(s) > 1) return QO_MULTIPLE_SPATIAL_COLUMNS;
  if (QO_LAYER* layer = s->common.layer; layer && layer->layer_id == -1 && layer->coordref)
    layer->coordref->srid = -1;
  const bool layer_query = calls.layer_query(stream);
  if (log_descriptor <= 0) {
    s->auto_log = 0;
  } else {
    // A statement without a select list has no rows to log.
    if (!layer_query && s->column_count == 0) return QO_OPERATION_NOT_AVAILABLE;
    if (!s->auto_log || s->auto_log_file != log_descriptor)
      if (int rc = calls.open_auto_log(stream, log_descriptor)) return rc;
    if (s->shape_only && s->log_column_appended) {
      // The feature table alone holds no business column: the query's own statement,
      // with the id column appended, reads the rows from now on.
      s->shape_only = 0;
      s->executed = 0;
    }
  }
  // The keyset narrows the rows in the DBMS; filters are tested on rows it never sees.
  if (layer_query && s->filter_count > 0 && calls.keyset_active(stream)) return QO_KEYSET_WITH_SPATIAL_FILTER;
  // The state chosen since the query was set up (or the one DEFAULT moved to) is read.
  if (layer_query)
    if (int rc = calls.follow_state(stream, state_select)) return rc;
  if (calls.uses_grid_search(stream)) return calls.grid_search(stream);
  vyr::odbc::CliCursor* c = calls.main_statement(stream);
  if (!c) return QO_OUT_OF_MEMORY;
  // The caller's buffers of this execution: those of an earlier one may be gone.
  if (s->shape_column >= 0 && values) s->shape_record = static_cast<COMPRESSED_FEATURE*>(values[s->shape_column]);
  if (s->executed) {
    s->fetch_count = 0;
    // A shape-only query runs its feature-table statement again, prepared as it is.
    s->array_execute_pending = 1;
    if (s->shape_record) s->shape_record->fid = -1;
    return layer_query ? calls.bind_layer_params(stream, c) : db_stream_set_parameter_values(s, c, 1);
  }
  if (s->shape_only) {
    // The feature table's own statement reads the rows: the query's is not run.
    if (int rc = db_array_reset(s)) return rc;
    s->executed = 1;
    return 0;
  }
  if (layer_query)
    if (int rc = calls.ready_layer_query(stream)) return rc;
  int rc = layer_query ? calls.bind_layer_params(stream, c) : db_stream_set_parameter_values(s, c, 1);
  if (rc == 0) rc = calls.execute(stream, c);
  s->executed = 1;
  return rc;
}

int db_stream_fetch_row(DB_STREAM* stream, void** values, int16_t* indicators, int32_t* filter_results, int64_t* row_id,
                        const FetchRowCalls& calls) {
  if (row_id) *row_id = 0;
  if (!stream) return QO_INVALID_POINTER;
  StreamRecord* s = calls.record(stream);
  if (!s->executed) return QO_NO_MORE_ROWS;
  // The grid search and the shape-only read run statements of their own: a query that the
  // describe cache described may never have prepared its main one.
  if (calls.uses_grid_search(stream)) return calls.grid_fetch_row(stream, values, indicators, filter_results, row_id);
  if (s->shape_only) {
    int rc = calls.array_fetch(stream, values, indicators, filter_results);
    if (rc != 0) return rc;
    if (row_id && values && values[0]) std::memcpy(row_id, values[0], sizeof(int64_t));
    // The layer's log file takes the feature id of the accepted shape.
    return s->auto_log ? calls.log_row(stream, s->shape_record ? s->shape_record->fid : 0) : 0;
  }
  vyr::odbc::CliCursor* c = calls.main_statement(stream);
  if (!c) return QO_NO_MORE_ROWS;
  const QO_LAYER* layer = s->common.layer;
  int16_t hidden = -1;
  COMPRESSED_FEATURE* hidden_shape = nullptr;
  if (s->filter_count > 0 && calls.layer_query_shape(stream, &hidden, &hidden_shape)) {
    // Each row's shape is tested exactly against the filters; rows that fail are skipped.
    const bool selected = s->shape_column >= 0 && s->shape_column < s->column_count && values;
    if (hidden < 0 && !selected) return QO_INVALID_COLUMN_TYPE;  // no shape to test: never unfiltered rows
    while (true) {
      int16_t shape_null = 1;
      int64_t fid = 0;
      int32_t srid = -1;
      if (int rc = calls.fetch_attr_row(stream, c, values, indicators, &shape_null, &fid, &srid)) return rc;
      int64_t log_id = 0;
      if (int rc = calls.read_log_id(stream, c, values, indicators, fid, &log_id)) return rc;
      COMPRESSED_FEATURE* shape = hidden_shape;
      int16_t ind = DB_IND_NULL;
      if (hidden >= 0) {
        if (int rc = calls.read_layer_shape(stream, c, hidden, shape, &ind)) return rc;
      } else {
        shape = static_cast<COMPRESSED_FEATURE*>(values[s->shape_column]);
        ind = indicators ? indicators[s->shape_column] : DB_IND_VALUE;
      }
      const int rc = calls.filter_row(stream, shape, ind, filter_results);
      if (rc != -1) {
        if (rc == 0 && row_id) *row_id = fid ? fid : shape->fid;
        if (rc == 0 && s->auto_log && !s->log_column_appended && s->log_column < 0 && !log_id) log_id = shape->fid;
        return rc == 0 ? calls.log_row(stream, log_id) : rc;
      }
    }
  }
  for (;;) {
    int16_t shape_null = 1;
    int64_t fid = 0;
    int32_t srid = -1;
    if (int rc = calls.fetch_attr_row(stream, c, values, indicators, &shape_null, &fid, &srid)) return rc;
    // The SRID filter of a query over an unregistered column passes over other SRIDs;
    // rows without a shape stay.
    if (layer && layer->layer_id == -1 && s->srid_filter != -1 && !shape_null && srid != s->srid_filter) continue;
    if (row_id) *row_id = fid;
    int64_t log_id = 0;
    if (int rc = calls.read_log_id(stream, c, values, indicators, fid, &log_id)) return rc;
    return calls.log_row(stream, log_id);
  }
}

}  // namespace vyr::cli
