// Row buffers of the light builds that fetch one row at a time: one attribute buffer
// for the short columns (bound once per execute), a growing buffer per long column (read
// after the fetch in pieces), one buffer per date column.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/light/light_row_buffers.h"

namespace vyr::light {

namespace {

constexpr size_t kSlotAlign = 8;

bool is_date(int16_t c_type, const RowBufferRules& rules) {
  return c_type == SQL_C_DATE || c_type == SQL_C_TIME || c_type == SQL_C_TIMESTAMP ||
         (rules.type_timestamp_is_date && c_type == SQL_C_TYPE_TIMESTAMP);
}

size_t date_bytes(int16_t c_type) {
  return c_type == SQL_C_TIMESTAMP || c_type == SQL_C_TYPE_TIMESTAMP ? sizeof(SQL_TIMESTAMP_STRUCT) : 6;
}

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
    if (int rc = grow(s, long_index, column, position + LIGHT_LONG_PIECE)) {
      db_cli_free_cursor(&q.cursor);
      return rc;
    }
    SQLLEN got = 0;
    SQLRETURN rc = db_statement(q).getPiece(
        SQLUSMALLINT(column + 1), as, static_cast<char*>(q.column_data[column]) + position, LIGHT_LONG_PIECE, &got);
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
    position += LIGHT_LONG_PIECE - term;
    if (got != SQL_NO_TOTAL && got > 0) {
      if (int grc = grow(s, long_index, column, position + (size_t(got) - (LIGHT_LONG_PIECE - term)) + term + 1)) {
        db_cli_free_cursor(&q.cursor);
        return grc;
      }
    }
  }
  length = SQLLEN(position);
  q.long_row_lengths[column] = int64_t(position + term);
  return 0;
}

}  // namespace

int db_init_row_buffers(DB_STREAM* stream, const RowBufferRules& rules) {
  LIGHT_STREAM_SQL& q = stream->sql;
  const int n = q.column_count;
  if (!rules.size_from_columns && q.array_buffer_size == -1) {
    int32_t size = stream->options.attrbufsize;
    if (size <= 0) return QO_INVALID_PARAM_VALUE;
    q.array_buffer = static_cast<uint8_t*>(std::calloc(1, size_t(size)));
    if (!q.array_buffer) return QO_OUT_OF_MEMORY;
    q.array_buffer_size = size;
  }
  if (db_stream_owns_layer(stream)) stream->shape_buffer_size = stream->options.shapeptsbufsize;
  // The shape column's buffer must hold at least one piece of a long value.
  if (stream->spatial_column_index >= 0 && stream->shape_buffer_size < LIGHT_LONG_PIECE) return QO_INVALID_PARAM_VALUE;
  int long_count = 0, date_count = 0;
  size_t short_bytes = 0;
  for (int i = 0; i < n; ++i) {
    if (q.c_types[i] == SQL_C_WCHAR && !is_long(stream, i) && !q.wide_lengths_doubled) q.buffer_lengths[i] *= 2;
    if (is_long(stream, i)) {
      ++long_count;
    } else {
      if (is_date(q.c_types[i], rules)) ++date_count;
      short_bytes += rounded(size_t(q.buffer_lengths[i]));
    }
  }
  q.wide_lengths_doubled = 1;
  if (rules.size_from_columns && (q.array_buffer_size == -1 || size_t(q.array_buffer_size) < short_bytes)) {
    // The buffer grows to the row's short columns whatever the stream option says.
    if (short_bytes > size_t(INT32_MAX)) return QO_INVALID_PARAM_VALUE;
    std::free(q.array_buffer);
    q.array_buffer = short_bytes ? static_cast<uint8_t*>(std::calloc(1, short_bytes)) : nullptr;
    if (!q.array_buffer && short_bytes) {
      q.array_buffer_size = -1;
      return QO_OUT_OF_MEMORY;
    }
    q.array_buffer_size = int32_t(short_bytes);
  }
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
      const size_t bytes = i == stream->spatial_column_index ? size_t(stream->shape_buffer_size) : LIGHT_LONG_PIECE;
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
      if (is_long(stream, i) || !is_date(q.c_types[i], rules)) continue;
      q.date_buffers[d] = std::calloc(1, date_bytes(q.c_types[i]));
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
    if (is_date(q.c_types[i], rules)) {
      q.column_data[i] = q.date_buffers[d++];
    } else {
      q.column_data[i] = cursor;
      cursor += rounded(size_t(q.buffer_lengths[i]));
    }
    if (q.c_types[i] == 0) continue;  // a type the client cannot take: not fetched
    SQLRETURN rc = db_statement(q).bindColumnTo(SQLUSMALLINT(i + 1), bind_type(q.c_types[i]), q.column_data[i],
                                                q.buffer_lengths[i], &q.lengths[i]);
    if (!db_cli_ok(rc)) return db_stream_fail(stream, rc);
  }
  return 0;
}

int db_fetch_row_buffers(DB_STREAM* stream) {
  SQLULEN fetched = 0;
  if (int rc = db_stream_fetch_rows(stream, 1, &fetched)) return rc;
  LIGHT_STREAM_SQL& q = stream->sql;
  for (int i = 0, l = 0; i < q.column_count; ++i) {
    if (!is_long(stream, i)) continue;
    if (int rc = read_long(stream, l++, i)) return rc;
  }
  return 0;
}

void db_stream_release_columns(DB_STREAM* s) {
  LIGHT_STREAM_SQL& q = s->sql;
  db_release_array_buffers(&q, s->array_insert, s->spatial_column_index);
  for (void** p : {reinterpret_cast<void**>(&q.column_data), reinterpret_cast<void**>(&q.row_lengths),
                   reinterpret_cast<void**>(&q.long_lengths), reinterpret_cast<void**>(&q.long_offsets),
                   reinterpret_cast<void**>(&q.column_storage_kinds)}) {
    std::free(*p);
    *p = nullptr;
  }
  q.columns = nullptr;
  q.column_count = 0;
  q.wide_lengths_doubled = 0;
  s->spatial_column_index = -1;
  s->spatial_shape = nullptr;
}

int db_stream_prepare_on(DB_STREAM* stream, SQLHDBC hdbc, const VYRWCHAR* sql) {
  DB_INSTANCE* inst = stream->common.instance;
  // The last statement's buffers fit its columns only; its definitions may be gone.
  db_stream_release_columns(stream);
  db_cli_free_cursor(&stream->sql.cursor);
  auto* cursor = new (std::nothrow) vyr::odbc::CliCursor;
  if (!cursor) return QO_OUT_OF_MEMORY;
  SQLRETURN rc = cursor->allocateOn(inst, hdbc);
  if (!db_cli_ok(rc)) {
    delete cursor;
    DB_CLI_ERROR e = odbc_error(inst, nullptr, rc);
    db_xerr_set(&stream->common.xerr, QO_DB_IO_ERROR, e.native_error, e.message, e.sqlstate);
    return db_cli_error_code(inst, e);
  }
  stream->sql.cursor = cursor;
  rc = cursor->prepareStatementText(sql);
  if (!db_cli_ok(rc)) return db_stream_fail(stream, rc);
  return 0;
}

}  // namespace vyr::light
