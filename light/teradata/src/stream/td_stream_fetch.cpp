// Row buffers behind the SQL stream: one attribute buffer for the short columns (bound
// once per execute), a growing buffer per long column (read after the fetch in pieces),
// one buffer per date column; the shape column's WKT decoded into the caller's
// compressed shape through the shape library.
#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_sref.h"
#include "stream/td_stream.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/light_shapes.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"

#define TD_FAMILY "dbsql_io"

namespace vyr::teradata {

namespace row_buffers {

constexpr size_t kSlotAlign = 8;

bool is_date(int16_t c_type) { return c_type == SQL_C_DATE || c_type == SQL_C_TIME || c_type == SQL_C_TIMESTAMP; }

bool is_long(const DB_STREAM* s, int i) {
  const LIGHT_STREAM_SQL& q = s->sql;
  return q.c_types[i] == SQL_C_BINARY || q.columns[i].type == DB_CT_CLOB || q.columns[i].type == DB_CT_NCLOB ||
         i == s->spatial_column_index;
}

// The ODBC 3 C type a date column travels as (same structures as the ODBC 2 codes).
SQLSMALLINT bind_type(int16_t c_type) {
  switch (c_type) {
    case SQL_C_DATE: return SQL_C_TYPE_DATE;
    case SQL_C_TIME: return SQL_C_TYPE_TIME;
    case SQL_C_TIMESTAMP: return SQL_C_TYPE_TIMESTAMP;
    default: return c_type;
  }
}

size_t terminator(int16_t c_type) { return c_type == SQL_C_CHAR ? 1 : c_type == SQL_C_WCHAR ? 2 : 0; }

size_t rounded(size_t n) { return (n + kSlotAlign - 1) / kSlotAlign * kSlotAlign; }

// Frees the statement after a failed call on it, with its diagnostic.
int fetch_failed(DB_STREAM* s, SQLRETURN rc) { return db_stream_fail(s, rc); }

// Makes sure a long column's buffer holds at least `bytes`.
int grow(DB_STREAM* s, int long_index, int column, size_t bytes) {
  LIGHT_STREAM_SQL& q = s->sql;
  if (size_t(q.long_buffer_sizes[long_index]) >= bytes) return 0;
  size_t want = size_t(q.long_buffer_sizes[long_index]) * 2;
  if (want < bytes) want = bytes;
  void* grown = std::realloc(q.long_buffers[long_index], want);
  if (!grown) return QO_OUT_OF_MEMORY;
  q.long_buffers[long_index] = grown;
  q.long_buffer_sizes[long_index] = int64_t(want);
  q.column_data[column] = grown;
  return 0;
}

// Reads one long value of the current row whole, in pieces of 60,000 bytes, into the
// column's buffer (grown as needed). Its length (SQL_NULL_DATA for NULL; an empty value
// is a value of length 0) and its total with the terminator of character data.
int read_long(DB_STREAM* s, int long_index, int column) {
  LIGHT_STREAM_SQL& q = s->sql;
  const int16_t c_type = q.c_types[column];
  const SQLSMALLINT as = c_type;
  const size_t term = terminator(c_type);
  size_t position = 0;
  SQLLEN& length = q.lengths[column];
  while (true) {
    if (int rc = grow(s, long_index, column, position + TD_LONG_PIECE)) {
      db_cli_free_handle(&q.hstmt);
      return rc;
    }
    SQLLEN got = 0;
    SQLRETURN rc = SQLGetData(q.hstmt, SQLUSMALLINT(column + 1), as, static_cast<char*>(q.column_data[column]) + position,
                              TD_LONG_PIECE, &got);
    if (rc == SQL_NO_DATA) break;  // the value ended exactly with the last piece
    if (!db_cli_ok(rc)) {
      fetch_failed(s, rc);
      return QO_DB_IO_ERROR;
    }
    if (got == SQL_NULL_DATA) {
      length = SQL_NULL_DATA;
      q.long_row_lengths[column] = SQL_NULL_DATA;
      return 0;
    }
    if (rc == SQL_SUCCESS) {
      if (got != SQL_NO_TOTAL) position += size_t(got);
      break;
    }
    // The piece did not hold the rest: it is full but for its terminator.
    position += TD_LONG_PIECE - term;
    if (got != SQL_NO_TOTAL && got > 0) {
      if (int grc = grow(s, long_index, column, position + (size_t(got) - (TD_LONG_PIECE - term)) + term + 1)) {
        db_cli_free_handle(&q.hstmt);
        return grc;
      }
    }
  }
  length = SQLLEN(position);
  q.long_row_lengths[column] = int64_t(position + term);
  return 0;
}

}  // namespace row_buffers

int db_init_attr_array(DB_STREAM* stream) {
  using namespace row_buffers;
  LIGHT_STREAM_SQL& q = stream->sql;
  const int n = q.column_count;
  if (q.array_buffer_size == -1) {
    int32_t size = stream->options.attrbufsize;
    if (size <= 0) return QO_INVALID_PARAM_VALUE;
    q.array_buffer = static_cast<uint8_t*>(std::calloc(1, size_t(size)));
    if (!q.array_buffer) return QO_OUT_OF_MEMORY;
    q.array_buffer_size = size;
  }
  if (db_stream_owns_layer(stream)) stream->shape_buffer_size = stream->options.shapeptsbufsize;
  // The shape column's buffer must hold at least one piece of a long value.
  if (stream->spatial_column_index >= 0 && stream->shape_buffer_size < TD_LONG_PIECE) return QO_INVALID_PARAM_VALUE;
  int long_count = 0, date_count = 0;
  size_t short_bytes = 0;
  for (int i = 0; i < n; ++i) {
    if (q.c_types[i] == SQL_C_WCHAR && !is_long(stream, i) && !q.wide_lengths_doubled) q.buffer_lengths[i] *= 2;
    if (is_long(stream, i)) {
      ++long_count;
    } else {
      if (is_date(q.c_types[i])) ++date_count;
      short_bytes += rounded(size_t(q.buffer_lengths[i]));
    }
  }
  q.wide_lengths_doubled = 1;
  // The short columns of a row must fit the attribute buffer.
  if (short_bytes > size_t(q.array_buffer_size)) return QO_INVALID_PARAM_VALUE;
  q.rows_per_fetch = 1;  // one row per block in this build
  if (long_count && !q.long_buffers) {
    q.long_buffers = static_cast<void**>(std::calloc(size_t(long_count), sizeof(void*)));
    q.long_buffer_sizes = static_cast<int64_t*>(std::calloc(size_t(long_count), sizeof(int64_t)));
    if (!q.long_buffers || !q.long_buffer_sizes) return QO_OUT_OF_MEMORY;
    q.long_count = long_count;
    for (int i = 0, l = 0; i < n; ++i) {
      if (!is_long(stream, i)) continue;
      const size_t bytes = i == stream->spatial_column_index ? size_t(stream->shape_buffer_size) : TD_LONG_PIECE;
      if (i == stream->spatial_column_index) q.buffer_lengths[i] = stream->shape_buffer_size;
      q.long_buffers[l] = std::malloc(bytes);
      if (!q.long_buffers[l]) return QO_OUT_OF_MEMORY;
      q.long_buffer_sizes[l++] = int64_t(bytes);
    }
  }
  if (date_count && !q.date_buffers) {
    q.date_buffers = static_cast<void**>(std::calloc(size_t(date_count), sizeof(void*)));
    if (!q.date_buffers) return QO_OUT_OF_MEMORY;
    q.date_count = date_count;
    for (int i = 0, d = 0; i < n; ++i) {
      if (is_long(stream, i) || !is_date(q.c_types[i])) continue;
      q.date_buffers[d] = std::calloc(1, q.c_types[i] == SQL_C_TIMESTAMP ? sizeof(SQL_TIMESTAMP_STRUCT) : 6);
      if (!q.date_buffers[d++]) return QO_OUT_OF_MEMORY;
    }
  }
  if (!q.lengths) {
    q.lengths = static_cast<SQLLEN*>(std::calloc(size_t(n), sizeof(SQLLEN)));
    q.long_row_lengths = static_cast<int64_t*>(std::calloc(size_t(n), sizeof(int64_t)));
    if (!q.lengths || !q.long_row_lengths) return QO_OUT_OF_MEMORY;
  }
  // Lay the columns out: long ones in their buffers, short ones in 8-byte slots.
  uint8_t* cursor = q.array_buffer;
  for (int i = 0, l = 0, d = 0; i < n; ++i) {
    if (is_long(stream, i)) {
      q.column_data[i] = q.long_buffers[l++];
      continue;
    }
    if (is_date(q.c_types[i])) {
      q.column_data[i] = q.date_buffers[d++];
    } else {
      q.column_data[i] = cursor;
      cursor += rounded(size_t(q.buffer_lengths[i]));
    }
    if (q.c_types[i] == 0) continue;  // a type the client cannot take: not fetched
    SQLRETURN rc = SQLBindCol(q.hstmt, SQLUSMALLINT(i + 1), bind_type(q.c_types[i]), q.column_data[i],
                              q.buffer_lengths[i], &q.lengths[i]);
    if (!db_cli_ok(rc)) return db_stream_fail(stream, rc);
  }
  return 0;
}

int db_array_fetch_attrs(DB_STREAM* stream) {
  SQLULEN fetched = 0;
  if (int rc = db_stream_fetch_rows(stream, 1, &fetched)) return rc;
  LIGHT_STREAM_SQL& q = stream->sql;
  for (int i = 0, l = 0; i < q.column_count; ++i) {
    if (!row_buffers::is_long(stream, i)) continue;
    if (int rc = row_buffers::read_long(stream, l++, i)) return rc;
  }
  return 0;
}

int S_comp_feature_from_wkt(DB_STREAM* stream, const char* text, QO_LAYER* layer, COMPRESSED_FEATURE* shape) {
  (void)stream;
  if (!shape || !layer || !text) return QO_INVALID_POINTER;
  KxShape work = nullptr;
  if (int32_t krc = KxShapeCreate(layer->coordref, &work)) return MUB_map_shape_error_to_vyr(krc);
  int32_t kind = 0;
  if (int32_t krc = KxShapeFromText(KX_TEXT_OGC, text, &kind, work)) {
    KxShapeFree(work);
    int rc = MUB_map_shape_error_to_vyr(krc);
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  }
  return vyr::light::db_comp_feature_from_work(work, layer, shape);
}

int db_copy_feature_row(DB_STREAM* stream) {
  QO_LAYER* layer = stream->common.layer;
  if (!db_stream_owns_layer(stream)) return QO_FUNCTION_NOT_SUPPORTED;
  LIGHT_STREAM_SQL& q = stream->sql;
  KxCoordRef* ref = layer->coordref;
  // The first shape after an execute: the coordinate reference of the SRID filter.
  if (int rc = vyr::light::db_layer_reference_for(stream, q.srid_filter, db_lookup_srid)) return rc;
  if (!stream->spatial_shape) return QO_INVALID_POINTER;
  stream->spatial_shape->coordref = ref;
  return S_comp_feature_from_wkt(stream, static_cast<const char*>(q.column_data[stream->spatial_column_index]), layer,
                                 stream->spatial_shape);
}

int db_free_attribute_buffers(DB_STREAM* stream) {
  return db_release_array_buffers(&stream->sql, stream->array_insert, stream->spatial_column_index);
}

}  // namespace vyr::teradata

#undef TD_FAMILY  // the trace family of this file only
