// The Netezza SQL stream: statements on the stream's own session (the instance's in
// operation modes 1 and 2), parameters of the numeric types and the search shape, rows
// handed out one by one from the blocks of the row-array fetch.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "vyr/light/odbc/light_sref.h"
#include "vyr/backend_api.h"
#include "stream/nz_stream.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/shape.h"

// Prepares, executes and fetches ODBC statements for a stream, with the exported DB_ functions
// handing the shared helpers this backend's own functions as callbacks. A prepare discards the
// previous statement's state and attaches a new cursor; an execute sets up the row arrays and
// binds the parameters; a fetch takes one row from the current block and loads another block when
// none is left. These steps share stream->sql, where block_rows minus rows_left is the index of
// the current row, so rows_left may change only once a row has been fully read.
#define NZ_FAMILY "dbsql_io"

namespace vyr::netezza {

namespace {

constexpr int64_t kWktBufferBytes = 64000;

// Must accept the same types as is_date in the row-array code, because that test decides how many
// date_buffers exist and in which order.
bool is_date_column(int16_t c_type) {
  return c_type == SQL_C_TYPE_DATE || c_type == SQL_C_TYPE_TIME || c_type == SQL_C_TYPE_TIMESTAMP;
}

// Appends "%.12g %.12g" of the C locale.
void put_pair(std::string* out, double x, double y) {
  // Twelve digits need at most 19 characters, as in -1.23456789012e-308, so a pair with its space
  // and terminator takes 40 bytes at most.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.12g %.12g", x, y);
  *out += buffer;
}

}  // namespace

// Converts WKB to text for a point, a line string or a polygon with a single ring; other types
// give QO_FUNCTION_NOT_SUPPORTED. The text is built in a string first, so out is written only on
// success.
int db_wkb_to_wkt(const uint8_t* wkb, int32_t length, char* out, size_t capacity) {
  // The byte-order mark takes one byte and the geometry type four, so anything shorter has no
  // readable header.
  if (!wkb || length < 5) return QO_FUNCTION_NOT_SUPPORTED;
  const uint8_t* cursor = wkb + 1;
  const uint8_t* end = wkb + length;
  const int32_t order = wkb[0] == 1 ? 1 : 0;
  int32_t type = 0;
  if (KxGetInteger(&cursor, end, order, 1, &type)) return QO_FUNCTION_NOT_SUPPORTED;
  std::string text;
  auto points = [&](const char* head, const char* tail) -> int {
    int32_t count = 0;
    // Dividing the remaining bytes by the 16 of one point avoids the overflow that multiplying
    // count could cause. With 32 bytes left, a count of 3 is refused because 2 < 3.
    if (KxGetInteger(&cursor, end, order, 1, &count) || count < 1 || (end - cursor) / 16 < count)
      return QO_FUNCTION_NOT_SUPPORTED;
    text = head;
    for (int32_t i = 0; i < count; ++i) {
      double xy[2];
      if (KxGetDouble(&cursor, end, order, 2, xy)) return QO_FUNCTION_NOT_SUPPORTED;
      put_pair(&text, xy[0], xy[1]);
      text += i + 1 < count ? ", " : tail;
      // Stops a long shape as soon as its text is too big, instead of formatting the remaining
      // points.
      if (text.size() >= capacity) return QO_BUFFER_TOO_SMALL;
    }
    return 0;
  };
  int rc = 0;
  switch (type) {
    case 1: {
      double xy[2];
      if (KxGetDouble(&cursor, end, order, 2, xy)) return QO_FUNCTION_NOT_SUPPORTED;
      text = "POINT (";
      put_pair(&text, xy[0], xy[1]);
      text += ")";
      break;
    }
    case 2: rc = points("LINESTRING (", ")"); break;
    case 3: {
      int32_t rings = 0;
      // The text written below has room for one ring, so a polygon with holes is refused rather
      // than sent without them.
      if (KxGetInteger(&cursor, end, order, 1, &rings) || rings != 1) return QO_FUNCTION_NOT_SUPPORTED;
      rc = points("POLYGON ((", "))");
      break;
    }
    default: return QO_FUNCTION_NOT_SUPPORTED;
  }
  if (rc != 0) return rc;
  // Equality is refused too, because the terminator needs a byte: a capacity of 64000 takes at
  // most 63999 characters.
  if (text.size() >= capacity) return QO_BUFFER_TOO_SMALL;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return 0;
}

int db_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql) {
  DB_INSTANCE* inst = stream->common.instance;
  LIGHT_CONNECTION* c = &inst->conn;
  if (c->sql_trace || c->exit_trace_always)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "INFO    db_stream_prepare_sql { .\\dbsql_io[%d] }\n\n{ %U }\n\n",
                     __LINE__, sql);
  // The last statement's buffers fit its columns only.
  vyr::light::db_release_array_buffers(&stream->sql, stream->array_insert, stream->spatial_column_index);
  // For a query, the entries of column_data point into the array buffer, so only the pointer table
  // itself is freed here.
  std::free(stream->sql.column_data);
  std::free(stream->sql.row_lengths);
  stream->sql.column_data = nullptr;
  stream->sql.row_lengths = nullptr;
  stream->sql.columns = nullptr;
  stream->sql.column_count = 0;
  // db_init_attr_array doubles the buffer lengths of wide columns once per statement and then sets
  // this flag. Clearing it lets the next statement's lengths be doubled, while executing the same
  // statement again leaves them alone.
  stream->sql.wide_lengths_doubled = 0;
  // Reset only after db_release_array_buffers, which is given the old index.
  stream->spatial_column_index = -1;
  stream->spatial_shape = nullptr;
  db_cli_free_cursor(&stream->sql.cursor);
  // The instance's session in operation modes 1 and 2; the stream's own otherwise. A
  // close ended the stream's own session, and the stream takes its next statement after
  // a close: that statement opens a session of its own again.
  const bool on_instance = stream->operation_mode == 1 || stream->operation_mode == 2;
  if (!on_instance && !stream->hdbc) {
    if (int crc = db_stream_connect(stream)) return NZ_EXIT(stream, crc);
  }
  SQLHDBC hdbc = on_instance ? c->hdbc : stream->hdbc;
  auto* cursor = new (std::nothrow) vyr::odbc::CliCursor;
  if (!cursor) return NZ_EXIT(stream, QO_OUT_OF_MEMORY);
  SQLRETURN rc = cursor->allocateOn(inst, hdbc);
  if (!db_cli_ok(rc)) {
    // The stream does not hold the cursor yet, so it is deleted here; the diagnostics are read
    // from the connection, as no statement handle came into being.
    delete cursor;
    DB_CLI_ERROR e = odbc_handle_error(inst, SQL_HANDLE_DBC, hdbc, rc);
    db_xerr_set(&stream->common.xerr, QO_DB_IO_ERROR, e.native_error, e.message, e.sqlstate);
    return NZ_EXIT(stream, db_cli_error_code(inst, e));
  }
  // Attached before the text is prepared, so after a failed prepare the cursor still belongs to
  // the stream and the next prepare releases it.
  stream->sql.cursor = cursor;
  rc = cursor->prepareStatementText(sql);
  if (!db_cli_ok(rc)) return NZ_EXIT(stream, vyr::light::db_stream_fail(stream, rc));
  return NZ_EXIT(stream, 0);
}

// Binds the caller's values to the parameter markers starting at number first. A null cursor means
// the stream's current statement, and having no parameters counts as success.
int db_stream_set_parameter_values(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int32_t first) {
  LIGHT_STREAM_SQL& q = stream->sql;
  DB_INSTANCE* inst = stream->common.instance;
  if (!cursor) cursor = &vyr::light::db_statement(q);
  if (q.server_name_param) return vyr::light::db_bind_server_name(stream, cursor);
  if (q.param_count <= 0) return 0;
  if (!q.param_defs || !q.param_values || q.param_slots < q.param_count) return QO_INVALID_POINTER;
  q.first_param_number = first;
  auto* values = static_cast<DB_PARAM_VALUE*>(q.param_values);
  // Every execute reads the caller's values again.
  for (int32_t i = 0; i < q.param_count; ++i) {
    const int32_t type = q.param_defs[i].type;
    const bool null = values[i].indicator == DB_IND_NULL || !values[i].value;
    // A reference into the stream's array, not a local: ODBC keeps the address given at bind time
    // and reads the indicator at execute.
    SQLLEN& ind = q.param_indicators[i];
    ind = null ? SQL_NULL_DATA : 0;
    SQLSMALLINT c_type = 0, sql_type = 0;
    SQLULEN size = 0;
    SQLPOINTER value = values[i].value;
    SQLLEN length = 0;
    switch (type) {
      case DB_CT_SMALLINT:
      case DB_CT_INTEGER:
      case DB_CT_FLOAT:
      case DB_CT_DOUBLE:
      case DB_CT_INT64: vyr::light::db_fixed_param_types(type, &c_type, &sql_type); break;
      case DB_CT_BLOB: {
        const auto* blob = static_cast<const DB_BLOB_VALUE*>(value);
        // A null shape takes this branch even without the ST functions, since there is no WKB to
        // turn into text; its indicator stays SQL_NULL_DATA.
        if (inst->vyr_st_functions || null || !blob) {
          c_type = SQL_C_BINARY, sql_type = SQL_VARBINARY;
          const SQLLEN bytes = blob && !null ? blob->length : 0;
          size = SQLULEN(bytes), length = bytes;
          value = blob ? blob->data : nullptr;
          if (!null) ind = bytes;
          break;
        }
        // The search shape as text for ST_WKTTOSQL.
        if (stream->wkt_buffer_size < kWktBufferBytes) {
          char* grown = static_cast<char*>(std::realloc(stream->wkt_buffer, size_t(kWktBufferBytes)));
          if (!grown) {
            // A failed realloc leaves the old block allocated and wkt_buffer still pointing to it;
            // size 0 makes the next call try to grow it again.
            stream->wkt_buffer_size = 0;
            return QO_OUT_OF_MEMORY;
          }
          stream->wkt_buffer = grown;
          stream->wkt_buffer_size = kWktBufferBytes;
        }
        // A coarse early limit: with 64000 bytes of buffer, a shape of 32000 bytes passes and one
        // of 32001 does not. Text can still outgrow twice the WKB size, so db_wkb_to_wkt checks
        // the exact length as well.
        if (stream->wkt_buffer_size < 2 * int64_t(blob->length)) return QO_BUFFER_TOO_SMALL;
        if (int rc = db_wkb_to_wkt(static_cast<const uint8_t*>(blob->data), blob->length, stream->wkt_buffer,
                                   size_t(stream->wkt_buffer_size)))
          return rc;
        if (inst->conn.sql_trace || inst->conn.exit_trace_always)
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                           "INFO    db_stream_set_parameter_values { .\\dbsql_io[%d] }\n\n{ WKT: %s }\n\n", __LINE__,
                           stream->wkt_buffer);
        c_type = SQL_C_CHAR, sql_type = SQL_VARCHAR;
        const SQLLEN bytes = SQLLEN(std::strlen(stream->wkt_buffer));
        size = SQLULEN(bytes), length = bytes, ind = bytes;
        value = stream->wkt_buffer;
        break;
      }
      default:
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "db_stream_set_parameter_values::Invalid column data type (%d)\n", int(type));
        return QO_INVALID_COLUMN_KIND;
    }
    // The value is bound by address, so the caller's data or the stream's text buffer must stay in
    // place until the execute. With first = 3, the values at i = 0 and 1 go to markers 3 and 4.
    SQLRETURN rc = cursor->bindParameterTo(SQLUSMALLINT(first + i), c_type, sql_type, size, 0, value, length, &ind);
    if (!db_cli_ok(rc)) return vyr::light::db_stream_fail(stream, rc);
  }
  return 0;
}

int db_stream_execute_sql(DB_STREAM* stream) {
  // db_init_attr_array also sets rows_left to 0, so the first fetch after it loads a new block.
  return NZ_EXIT(stream, vyr::light::db_stream_execute_with(stream, db_init_attr_array, db_stream_set_parameter_values));
}

// Hands out the current row of the block. Once a row is available, every exit lowers rows_left by
// one, failures included, so the next call moves on instead of meeting the same bad row again.
int db_fetch_attr_row(DB_STREAM* stream, void** values, int16_t* indicators) {
  LIGHT_STREAM_SQL& q = stream->sql;
  if (q.rows_left == 0) {
    if (int rc = db_array_fetch_attrs(stream)) return rc;
    // A fetch can succeed with zero rows, which also means the end of the result.
    if (q.rows_left == 0) return QO_NO_MORE_ROWS;
  }
  const int shape = stream->spatial_column_index;
  int result = 0;
  if (shape >= 0) {
    const SQLLEN len = db_row_length(stream, shape);
    // Set here because the column loop below skips the shape, while the indicator loop at the end
    // reads this entry.
    q.row_lengths[shape] = len;
    // A null or empty shape is not decoded, and spatial_shape is left as it was.
    if (len != SQL_NULL_DATA && len != 0) {
      result = db_copy_feature_row(stream);
      if (result != 0) {
        // The other columns have not been read at this point, so their values and indicators are
        // not set for this row.
        if (indicators) indicators[shape] = DB_IND_NULL;
        --q.rows_left;
        return result;
      }
    }
  }
  for (int i = 0, d = 0; i < q.column_count; ++i) {
    const bool date = is_date_column(q.c_types[i]);
    if (i == shape) continue;
    q.row_lengths[i] = db_row_length(stream, i);
    const bool null = q.row_lengths[i] == SQL_NULL_DATA;
    void* to = values ? values[i] : nullptr;
    // A column with C type 0 was never bound, so its slot holds no data; a null target means the
    // caller does not want the value.
    if (q.c_types[i] != 0 && to) {
      const uint8_t* at = db_row_value(stream, i);
      switch (q.c_types[i]) {
        case SQL_C_CHAR:
        case SQL_C_WCHAR:
        case SQL_C_TYPE_DATE:
        case SQL_C_TYPE_TIME:
        case SQL_C_TYPE_TIMESTAMP:
        case SQL_C_NUMERIC:
        case SQL_C_LONG:
        case SQL_C_SHORT:
        case SQL_C_FLOAT:
        case SQL_C_DOUBLE:
        case SQL_C_SBIGINT:
        case SQL_C_BINARY: break;
        default:
          MUB_print_vyrerr(stream->common.instance->common.log, VYR_LOG_ERROR,
                           "db_fetch_attr_row() Error in converting database type = %d\n", int(q.c_types[i]));
          --q.rows_left;
          return QO_INVALID_DATA_TYPE;
      }
      if (date) {
        if (!null) {
          std::memcpy(q.date_buffers[d], at, q.c_types[i] == SQL_C_TYPE_TIMESTAMP ? sizeof(SQL_TIMESTAMP_STRUCT) : 6);
          // For date columns the caller's target must be a DB_DATE_VALUE, not the raw ODBC struct.
          vyr::light::db_odbc_datetime_to_tm(q.date_buffers[d], q.c_types[i], static_cast<DB_DATE_VALUE*>(to));
        }
      } else if (!null) {
        // Copies the whole slot whatever the fetched length, so the target needs buffer_lengths[i]
        // bytes, which for wide text is the doubled length.
        std::memcpy(to, at, size_t(q.buffer_lengths[i]));
      }
    }
    // Advances for null and unwanted dates too. With a date column followed by a timestamp,
    // skipping a null date would put the timestamp into the 6-byte buffer of the date.
    if (date) ++d;
  }
  --q.rows_left;
  for (int i = 0; indicators && i < q.column_count; ++i)
    indicators[i] = q.row_lengths[i] == SQL_NULL_DATA ? DB_IND_NULL : DB_IND_VALUE;
  return result;
}

}  // namespace vyr::netezza

using namespace vyr::netezza;

extern "C" {

int DB_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql, int32_t /*flag*/) {
  return NZ_EXIT(stream, vyr::light::db_stream_prepare_with(stream, sql, u"ShowVYR DbServer", db_stream_prepare_sql));
}

int DB_stream_describe_sql(DB_STREAM* stream, const DB_REGINFO* /*registration*/, int16_t* count, DB_COLUMN_DEF** defs,
                           QO_LAYER*** layers, int32_t** spatial_kinds) {
  return NZ_EXIT(stream, vyr::light::db_stream_describe_with(stream, count, defs, layers, spatial_kinds,
                                                             db_describe_select));
}

int DB_stream_execute_query(DB_STREAM* stream, int32_t /*log_descriptor*/, int32_t /*rebuild*/,
                            const DB_STATE_SELECT* /*state_select*/, void** values) {
  return NZ_EXIT(stream, vyr::light::db_stream_execute_query_with(stream, values, db_stream_execute_sql));
}

// The log argument is ignored and filter_results is not written; the row itself comes from
// db_fetch_attr_row.
int DB_stream_fetch_row(DB_STREAM* stream, int32_t /*add_to_log*/, void** values, int16_t* indicators,
                        int32_t* /*filter_results*/, int64_t* row_id) {
  return NZ_EXIT(stream, vyr::light::db_stream_fetch_row_with(stream, values, indicators, row_id, db_fetch_attr_row));
}

// Only recorded: the layer's coordinate reference and SRID come with the first shape.
int DB_stream_set_coordref(DB_STREAM* stream, int16_t column, KxCoordRef* coordref) {
  // Returns directly because the stream may be null here and NZ_EXIT takes the stream.
  if (!stream || !stream->common.instance || !coordref) return QO_INVALID_POINTER;
  LIGHT_STREAM_SQL& q = stream->sql;
  // The column is checked only once columns are known; before that, or in noreg_insert_mode, its
  // number is not looked at.
  if (!stream->noreg_insert_mode && q.column_count > 0 &&
      (column < 0 || column >= q.column_count || q.columns[column].type != DB_CT_SHAPE))
    return NZ_EXIT(stream, QO_INVALID_COLUMN_TYPE);
  // The caller keeps its record: the stream holds a copy with its own text.
  KxCoordRef* copy = nullptr;
  if (int32_t krc = KxCoordRefCreate(&copy)) return NZ_EXIT(stream, MUB_map_shape_error_to_vyr(krc));
  int32_t krc = KxCoordRefDuplicate(coordref, copy);
  // Cleared before the copy gets its own text, so the cleanup below cannot free the caller's
  // description.
  copy->description = nullptr;
  int rc = krc != 0 ? MUB_map_shape_error_to_vyr(krc)
                    : light_coordref_give_text(copy, coordref->description ? coordref->description : "");
  if (rc != 0) {
    std::free(copy->description);
    copy->description = nullptr;
    KxCoordRefFree(copy);
    return NZ_EXIT(stream, rc);
  }
  // The previous reference is released only now that the copy is complete, so a failure above
  // leaves it in force.
  if (q.coordref) {
    std::free(q.coordref->description);
    q.coordref->description = nullptr;
    KxCoordRefFree(q.coordref);
  }
  // While shapes are fetched, check_reference compares this copy with the layer's reference and
  // answers a difference with QO_COORDREF_MISMATCH.
  q.coordref = copy;
  return NZ_EXIT(stream, 0);
}

}  // extern "C"

#undef NZ_FAMILY  // the trace family of this file only
