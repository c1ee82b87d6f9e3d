// The statement of a client's SQL text: its described columns, parameters and rowset.
#include "vyr/cli/stream/sql_statement.h"

#include <cstdlib>

#include "vyr/cli/stream/row_values.h"
#include "vyr/column_def.h"
#include "vyr/common/free_and_clear.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::cli {

namespace {

using vyr::common::db_free_and_clear;

}  // namespace

// The user parameters at markers `first` and following, NULL for indicator 1.
int db_stream_set_parameter_values(StreamRecord* s, vyr::odbc::CliCursor* c, int16_t first) {
  for (int16_t i = 0; i < s->parameter_count; ++i)
    if (int rc = db_stream_set_parameter_value(s, c, i, static_cast<int16_t>(first + i))) return rc;
  return 0;
}

// Rows per round trip: the fetch buffer over the row width (each column's size rounded
// up to 8 bytes, plus 8; wide text two bytes a character), between 1 and the stream's
// array size.
int32_t db_stream_rowset_size(const StreamRecord* s) {
  return db_rowset_size(s->described_count, s->column_sizes, s->column_sql_types, s->settings.maxbufsize,
                        s->array_size);
}

int db_stream_set_parameter_value(StreamRecord* s, vyr::odbc::CliCursor* c, int16_t i, int16_t marker) {
  const auto* values = static_cast<const DB_PARAM_VALUE*>(s->parameter_values);
  return db_bind_param_value(s->common.instance, c, s->parameter_types[i].type, values ? &values[i] : nullptr,
                             marker);
}

int db_stream_take_described_columns(StreamRecord* s, vyr::odbc::CliCursor* c) {
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int32_t *sizes = nullptr, *types = nullptr, *spatial = nullptr;
  int rc = c->getColumnDefsEx(&n, &defs, &sizes, &types, &spatial);
  if (rc != 0) return rc;
  db_free_and_clear(s->column_sizes);
  db_free_and_clear(s->column_sql_types);
  db_free_and_clear(s->column_spatial_types);
  s->column_sizes = sizes;
  s->column_sql_types = types;
  s->column_spatial_types = spatial;
  s->described_count = n;
  for (int16_t i = 0; i < n && rc == 0; ++i)
    if (defs[i].type == DB_CT_SHAPE) rc = db_stream_set_shape_column(s, i);
  std::free(defs);
  return rc;
}

int db_stream_set_shape_column(StreamRecord* s, int16_t column) {
  s->shape_column = column;
  if (s->common.layer) return 0;
  auto* layer = static_cast<QO_LAYER*>(std::calloc(1, sizeof(QO_LAYER)));
  if (!layer) return QO_OUT_OF_MEMORY;
  layer->layer_id = -1;
  const int32_t kind = s->column_spatial_types && column < s->described_count ? s->column_spatial_types[column] : 0;
  layer->eflags = kind == 2 ? QO_STORAGE_GEOMETRY_TYPE : kind == 1 ? QO_STORAGE_GEOGRAPHY_TYPE : 0;
  int32_t rc = KxCoordRefCreate(&layer->coordref);
  if (rc == 0) rc = KxCoordRefSetPrecision(layer->coordref, 64);
  if (rc != 0) {
    if (layer->coordref) KxCoordRefFree(layer->coordref);
    std::free(layer);
    return MUB_map_shape_error_to_vyr(rc);
  }
  layer->coordref->srid = -1;
  s->common.layer = layer;
  return 0;
}

// The sizing arrays of the rowset go with the statement; its size and count start again.
int db_stream_rowset_free(StreamRecord* s) {
  db_free_and_clear(s->column_sizes);
  db_free_and_clear(s->column_sql_types);
  s->fetch_count = 0;
  s->rowset_size = 0;
  return 0;
}

void db_stream_release_sql_state(StreamRecord* s) {
  db_free_and_clear(s->statement_text);
  db_stream_rowset_free(s);
  db_free_and_clear(s->column_spatial_types);
  s->statement_direct = 0;
  s->executed = 0;
  s->described_count = 0;
  s->shape_column = -1;
  s->raster_column = -1;
  s->shape_record = nullptr;
  s->auto_log = 0;  // a new statement attaches its log file again
}

}  // namespace vyr::cli
