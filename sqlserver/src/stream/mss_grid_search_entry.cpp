// The grid-index search as the execution and the row fetch of a binary layer's query
// with a filter envelope: the search statement runs in place of the query's own, and each
// accepted candidate gives the row (its shape, and the business columns when the search
// reads the business table).
#include <cstring>

#include "connection/mss_cli_profile.h"
#include "stream/mss_auto_log.h"
#include "stream/mss_grid_search.h"
#include "stream/mss_layer_query.h"
#include "stream/mss_query_info.h"
#include "stream/mss_stream_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

int db_stream_grid_search(DB_STREAM* s) {
  if (!s || !s->common.layer || !db_stream_layer_sql(s)) return QO_INVALID_POINTER;
  if (int rc = db_spatial_filter_work_init(s)) return rc;
  s->executed = 0;
  s->fetch_count = 0;
  if (int rc = db_stream_run_grid_search(s)) return rc;
  s->executed = 1;
  return 0;
}

namespace {

// The query's columns of an accepted candidate's row, converted by their types from the
// search cursor as the search statement wrote them (a "*" written out); `indicators` may
// be null.
int db_extract_attr_columns(DB_STREAM* s, void** values, int16_t* indicators) {
  vyr::odbc::CliCursor* c = s->statements[kStmtIndex1];
  if (!c) return QO_INVALID_POINTER;
  int16_t shape_null = 1;
  int64_t business_fid = 0;
  int32_t srid = -1;
  return db_stream_read_row_columns(s, c, int16_t(s->grid_business_columns), true, values, indicators, &shape_null,
                                    &business_fid, &srid);
}

}  // namespace

int db_stream_grid_fetch_row(DB_STREAM* s, void** values, int16_t* indicators, int32_t* filter_results,
                             int64_t* row_id) {
  MssLayerSql* q = db_stream_layer_sql(s);
  if (!q || !s->common.layer) return QO_INVALID_POINTER;
  if (int rc = db_spatial_filter_work_init(s)) return rc;
  // The accepted candidate's shape goes straight into the caller's shape buffer, or into
  // the stream's own when the query does not select the shape.
  const bool selected = s->shape_column >= 0 && s->shape_column < s->column_count && values && values[s->shape_column];
  s->shape_record = selected ? static_cast<COMPRESSED_FEATURE*>(values[s->shape_column]) : &q->hidden_shape;
  if (!s->shape_record->coordref) s->shape_record->coordref = s->common.layer->coordref;
  // The filters' search records belong to the stream; the group lives for this one fetch.
  SPATIAL_FILTER_GROUP group{s->filter_count, s->filters, s->filter_option, s->filter_searches};
  s->common.spatial_filters = s->filter_count > 0 ? &group : nullptr;
  int64_t fid = 0;
  int rc = db_grid_search_fetch(s, filter_results, &fid);
  s->common.spatial_filters = nullptr;
  if (rc != 0) return rc;
  const bool business = s->fetch_kind == kGridKindBusiness || s->fetch_kind == kGridKindPointsBusiness;
  if (business && s->query_info && (rc = db_extract_attr_columns(s, values, indicators))) return rc;
  if (selected && indicators) indicators[s->shape_column] = DB_IND_VALUE;
  if (row_id) *row_id = fid;
  if (!s->auto_log) return 0;
  // The accepted candidate's id goes into the attached log file.
  vyr::odbc::CliCursor* c = s->statements[kStmtIndex1];
  if (!c) return QO_INVALID_POINTER;
  int64_t log_id = 0;
  if ((rc = db_stream_read_search_log_id(s, c, int16_t(s->grid_business_columns), values, indicators, fid, &log_id)))
    return rc;
  return db_stream_log_row(s, log_id);
}

}  // namespace vyr::sqlserver
