// The next row of a stream's query.
#include "vyr/cli/stream/fetch_row.h"

#include <cstring>

#include "vyr/backend/stream_query.h"
#include "vyr/errors.h"

namespace vyr::cli {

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
