#include "stream/ifx_fetch_row.h"

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <ctime>
#include <new>
#include <utility>
#include <vector>

#include "connection/ifx_cli_profile.h"
#include "connection/ifx_errors.h"
#include "stream/ifx_auto_log.h"
#include "stream/ifx_layer_query_log.h"
#include "stream/ifx_fetch_values.h"
#include "stream/ifx_layer_query.h"
#include "stream/ifx_layer_query_xml.h"
#include "stream/ifx_shape_transfer.h"
#include "stream/ifx_stream.h"
#include "stream/ifx_stream_raster_find.h"
#include "stream/ifx_stream_values.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/cli/stream/filter_row.h"
#include "vyr/cli/stream/row_values.h"
#include "vyr/column_def.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace vyr::informix {

namespace {

bool is_long(int32_t type) { return type == DB_CT_BLOB || type == DB_CT_CLOB || type == DB_CT_NCLOB; }

// The C type a short column is read as, 0 for a column read otherwise.
SQLSMALLINT short_c_type(int32_t type) {
  switch (type) {
    case DB_CT_SMALLINT: return SQL_C_SSHORT;
    case DB_CT_INTEGER: return SQL_C_SLONG;
    case DB_CT_FLOAT: return SQL_C_FLOAT;
    case DB_CT_DOUBLE: return SQL_C_DOUBLE;
    case DB_CT_INT64: return SQL_C_SBIGINT;
    case DB_CT_STRING:
    case DB_CT_NSTRING:
    case DB_CT_UUID: return SQL_C_WCHAR;
    default: return 0;
  }
}

// A shape of the current row (`bytes`, `length` of them) into the feature: a layer
// stream's is the transfer form, the row id deciding whether it repeats the current
// feature (kept then); a stream without a layer of the engine's reads the spatial type's
// header first, and each of its rows is a shape of its own.
int decode_shape(DB_STREAM* s, const std::vector<unsigned char>& bytes, SQLLEN length, int64_t row_id,
                 COMPRESSED_FEATURE* feature) {
  QO_LAYER* layer = s->common.layer;
  if (layer && layer->layer_id != -1) {
    const int rc = db_fetch_shape_value(bytes.data(), length, row_id, feature);
    return rc == 3 ? 0 : rc;
  }
  SpatialBinaryHeader header;
  if (int rc = db_spatial_binary_header(bytes.data(), size_t(length), &header)) return rc;
  if (layer && layer->coordref) {
    // The stream asks for one reference: a shape of another is refused, not moved.
    const int32_t srid = layer->coordref->srid;
    if (s->srid_filter != -1 && srid != -1 && s->srid_filter != srid) return QO_COORDSYS_UNKNOWN;
    if (s->coordref && !KxCoordRefIsEqual(s->coordref, layer->coordref)) return QO_COORDREF_MISMATCH;
  }
  if (header.flags & (1u << 29)) {
    if (!layer) return QO_INVALID_SHAPE;
    return db_points_only_shape(bytes.data(), size_t(length), header, layer, feature);
  }
  feature->fid = -1;
  const int rc = db_fetch_shape_value(bytes.data() + header.size, length - SQLLEN(header.size), 0, feature);
  return rc == 3 ? 0 : rc;
}

int fetch_failure(DB_STREAM* s) { return db_stream_statement_failure(s, *s->statement, StreamPhase::kFetch); }

// The columns a layer query reads behind the caller's, in their order: the row id and
// the shape its filters test.
int read_hidden(DB_STREAM* s, LayerQuery* lq, int64_t* row_id, SQLLEN* shape_length) {
  vyr::odbc::CliCursor* c = s->statement;
  const int32_t first = lq->rowid_index < lq->shape_index ? lq->rowid_index : lq->shape_index;
  const int32_t second = lq->rowid_index < lq->shape_index ? lq->shape_index : lq->rowid_index;
  for (int32_t index : {first, second}) {
    if (index < s->column_count) continue;
    const auto n = SQLUSMALLINT(index + 1);
    if (index == lq->rowid_index) {
      SQLBIGINT id = 0;
      SQLLEN got = 0;
      if (!SQL_SUCCEEDED(c->getPiece(n, SQL_C_SBIGINT, &id, sizeof id, &got))) return fetch_failure(s);
      *row_id = got == SQL_NULL_DATA ? 0 : int64_t(id);
    } else if (db_read_long_column(c, n, &lq->shape_bytes, shape_length)) {
      return fetch_failure(s);
    }
  }
  return 0;
}

// One fetched row into the caller's values; the row's shape decoded once its row id is
// read. *shape and *shape_null: the shape the filters test.
int read_row(DB_STREAM* s, void** values, int16_t* indicators, int64_t* row_id, COMPRESSED_FEATURE** shape,
             bool* shape_null) {
  FetchedRow& row = *s->fetched;
  row.longs.assign(size_t(s->column_count > 0 ? s->column_count : 0), FetchedLong{});
  vyr::odbc::CliCursor* c = s->statement;
  LayerQuery* lq = s->layer_query;
  int16_t shape_column = -1;
  SQLLEN shape_length = SQL_NULL_DATA;
  std::vector<std::pair<int16_t, int64_t>> rasters;  // column, raster id
  for (int16_t i = 0; i < s->column_count; ++i) {
    const DB_COLUMN_DEF& d = s->columns[i];
    const auto n = SQLUSMALLINT(i + 1);
    void* v = values ? values[i] : nullptr;
    if (!v) return QO_INVALID_POINTER;
    bool null = false;
    if (d.type == DB_CT_SHAPE) {
      if (db_read_long_column(c, n, &row.shape, &shape_length)) return fetch_failure(s);
      null = shape_length == SQL_NULL_DATA;
      shape_column = i;
    } else if (is_long(d.type)) {
      FetchedLong& kept = row.longs[size_t(i)];
      SQLLEN length = 0;
      if (db_read_long_column(c, n, &kept.bytes, &length)) return fetch_failure(s);
      int64_t handed = 0;
      const int rc = db_fetch_copy_value(d, kept.bytes.data(), length, v, &handed);
      if (rc < 0) return rc;
      null = rc == 1;
      kept.total = null ? 0 : int64_t(length);
      kept.offset = handed;
    } else if (d.type == DB_CT_DATE) {
      SQL_TIMESTAMP_STRUCT ts{};
      SQLLEN got = 0;
      if (!SQL_SUCCEEDED(c->getPiece(n, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &got))) return fetch_failure(s);
      null = got == SQL_NULL_DATA;
      if (!null) vyr::cli::db_date_value_of(ts, static_cast<DB_DATE_VALUE*>(v));
    } else if (d.type == DB_CT_RASTER) {
      // The row holds its raster's id; the raster's bands are read once the row is.
      SQLINTEGER id = 0;
      SQLLEN got = 0;
      if (!SQL_SUCCEEDED(c->getPiece(n, SQL_C_SLONG, &id, sizeof id, &got))) return fetch_failure(s);
      rasters.emplace_back(i, got == SQL_NULL_DATA ? 0 : int64_t(id));
      continue;
    } else if (d.type == DB_CT_XML) {
      // The row holds the document's id; the document comes from its table.
      SQLINTEGER id = 0;
      SQLLEN got = 0;
      if (!SQL_SUCCEEDED(c->getPiece(n, SQL_C_SLONG, &id, sizeof id, &got))) return fetch_failure(s);
      auto* value = static_cast<DB_BLOB_VALUE*>(v);
      value->length = 0;
      null = true;
      if (got != SQL_NULL_DATA)
        if (int rc = db_layer_query_document(s, i, int32_t(id), value, &null)) return rc;
    } else if (const SQLSMALLINT type = short_c_type(d.type)) {
      // A text's room: its size and the terminator the driver writes.
      std::vector<unsigned char> bytes(type == SQL_C_WCHAR ? (size_t(d.size > 0 ? d.size : 0) + 1) * 2 : 8);
      SQLLEN got = 0;
      if (!SQL_SUCCEEDED(c->getPiece(n, type, bytes.data(), SQLLEN(bytes.size()), &got))) return fetch_failure(s);
      if (got != SQL_NULL_DATA && (got < 0 || got > SQLLEN(bytes.size()) - 2) && type == SQL_C_WCHAR)
        got = SQLLEN(bytes.size()) - 2;  // cut at the caller's room
      const int rc = db_fetch_copy_value(d, bytes.data(), got, v, nullptr);
      if (rc < 0) return rc;
      null = rc == 1;
    } else {
      return QO_INVALID_DATA_TYPE;
    }
    if (indicators) indicators[i] = null ? DB_IND_NULL : DB_IND_VALUE;
  }
  *row_id = 0;
  SQLLEN hidden_length = SQL_NULL_DATA;
  if (lq) {
    if (int rc = read_hidden(s, lq, row_id, &hidden_length)) return rc;
    if (lq->rowid_index >= 0 && lq->rowid_index < s->column_count)
      *row_id = vyr::cli::db_edit_row_id_value(s->columns[lq->rowid_index], values[lq->rowid_index]);
  }
  for (const auto& [column, raster_id] : rasters)
    if (int rc = db_stream_row_raster(s, raster_id, values[column], indicators ? &indicators[column] : nullptr))
      return rc;
  *shape = nullptr;
  *shape_null = true;
  if (shape_column >= 0) {
    *shape = static_cast<COMPRESSED_FEATURE*>(values[shape_column]);
    *shape_null = shape_length == SQL_NULL_DATA;
    if (!*shape_null)
      if (int rc = decode_shape(s, row.shape, shape_length, *row_id, *shape)) return rc;
  } else if (lq && lq->shape_index >= s->column_count) {
    if (!lq->feature && KxShapeCreate(lq->layer.coordref, &lq->feature) != 0) return QO_OUT_OF_MEMORY;
    *shape = lq->feature;
    *shape_null = hidden_length == SQL_NULL_DATA;
    if (!*shape_null)
      if (int rc = decode_shape(s, lq->shape_bytes, hidden_length, *row_id, *shape)) return rc;
  }
  return 0;
}

}  // namespace

int db_stream_execute_query(DB_STREAM* s, int32_t log_descriptor, void** values) {
  vyr_xerr_clear(&s->common.xerr);
  // The rows it hands out go into the log file (stream/ifx_auto_log.h).
  if (log_descriptor > 0)
    if (int rc = db_stream_open_auto_log(s, log_descriptor)) return rc;
  int shapes = 0;
  for (int16_t i = 0; s->columns && i < s->column_count; ++i)
    if (s->columns[i].type == DB_CT_SHAPE) ++shapes;
  if (shapes > 1) return QO_MULTIPLE_SPATIAL_COLUMNS;
  if (s->shape_column >= 0 && values) s->shape_record = static_cast<COMPRESSED_FEATURE*>(values[s->shape_column]);
  if (s->shape_record) s->shape_record->fid = -1;
  if (s->layer_query && s->layer_query->feature) s->layer_query->feature->fid = -1;
  s->fetch_count = 0;
  s->executed = 0;
  if (int rc = db_stream_build_layer_execution(s)) return rc;
  if (int rc = db_stream_execute(s)) return rc;
  s->executed = 1;
  return 0;
}

int db_stream_fetch_row(DB_STREAM* s, void** values, int16_t* indicators, int32_t* filter_results, int64_t* row_id) {
  if (row_id) *row_id = 0;
  vyr_xerr_clear(&s->common.xerr);
  if (!s->executed || !s->statement) return QO_NO_MORE_ROWS;
  if (!s->fetched) s->fetched = new FetchedRow();
  const bool filtered = s->layer_query && s->layer_query->has_layer && s->filter_count > 0;
  const vyr::cli::FilterWork work{s->filter_count, s->filters, s->filter_option, &s->filter_searches,
                                  &s->filter_aux};
  // Rows whose shapes the filters refuse are passed over.
  for (;;) {
    const SQLRETURN r = s->statement->fetchRow();
    if (r == SQL_NO_DATA) return QO_NO_MORE_ROWS;
    if (!SQL_SUCCEEDED(r)) return fetch_failure(s);
    ++s->fetch_count;
    int64_t id = 0;
    COMPRESSED_FEATURE* shape = nullptr;
    bool shape_null = true;
    if (int rc = read_row(s, values, indicators, &id, &shape, &shape_null)) return rc;
    if (row_id) *row_id = id;
    // A layer query's rows are logged by the id it reads (stream/ifx_layer_query_log.h).
    auto logged = [&] {
      return s->layer_query ? db_layer_query_log_row(s, id) : db_stream_log_fetched_row(s, values, indicators);
    };
    if (!filtered) return logged();
    const int rc = vyr::cli::db_filter_row(work, s->common.layer, shape, shape_null ? DB_IND_NULL : DB_IND_VALUE,
                                           filter_results);
    if (rc == 0) return logged();
    if (rc != -1) return rc;
  }
}

int db_stream_blob_segment(DB_STREAM* s, int16_t column, int32_t size, int32_t* length, void* buffer) {
  vyr_xerr_clear(&s->common.xerr);
  *length = 0;
  if (!s->fetched || column < 0 || size_t(column) >= s->fetched->longs.size()) return 0;
  FetchedLong& kept = s->fetched->longs[size_t(column)];
  *length = int32_t(db_long_value_piece(kept.bytes.data(), kept.total, &kept.offset, size,
                                        static_cast<unsigned char*>(buffer)));
  return 0;
}

}  // namespace vyr::informix
