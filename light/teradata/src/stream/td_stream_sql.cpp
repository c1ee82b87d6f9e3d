// The SQL stream: the client's query as SQL text, prepared, described, executed with its
// parameters and fetched row by row into the caller's values; long values handed out in
// pieces. Spatial search is SQL only: the predicate comes from the spatial-filter text
// and the search shape is one more pair of parameters.
#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "connection/td_instance.h"
#include "catalog/td_sref.h"
#include "stream/td_stream.h"
#include "vyr/light/light_row_buffers.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

#define TD_FAMILY "dbsql_io"

namespace vyr::teradata {

namespace sql_stream {

// Strings longer than this come back without their trailing blanks.
constexpr int32_t kTrimAbove = 254;

SQLWCHAR* sqlw(const VYRWCHAR* s) { return reinterpret_cast<SQLWCHAR*>(const_cast<VYRWCHAR*>(s)); }

bool is_long_column(const DB_STREAM* s, int i) {
  const LIGHT_STREAM_SQL& q = s->sql;
  return q.c_types[i] == SQL_C_BINARY || q.columns[i].type == DB_CT_CLOB || q.columns[i].type == DB_CT_NCLOB ||
         i == s->spatial_column_index;
}

bool is_date_column(int16_t c_type) {
  return c_type == SQL_C_DATE || c_type == SQL_C_TIME || c_type == SQL_C_TIMESTAMP;
}

}  // namespace sql_stream

int db_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql) {
  DB_INSTANCE* inst = stream->common.instance;
  LIGHT_CONNECTION* c = &inst->conn;
  if (c->sql_trace || c->exit_trace_always)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "INFO    db_stream_prepare_sql { .\\dbsql_io[%d] }\n\n{ %U }\n\n",
                     __LINE__, sql);
  return TD_EXIT(stream, vyr::light::db_stream_prepare_on(stream, c->hdbc, sql));
}

int db_stream_set_parameter_values(DB_STREAM* stream, SQLHSTMT hstmt, int32_t first) {
  LIGHT_STREAM_SQL& q = stream->sql;
  DB_INSTANCE* inst = stream->common.instance;
  if (q.server_name_param) return vyr::light::db_bind_server_name(stream, hstmt);
  if (q.param_count <= 0) return 0;
  if (!q.param_defs || !q.param_values || q.param_slots < q.param_count) return QO_INVALID_POINTER;
  q.first_param_number = first;
  auto* values = static_cast<DB_PARAM_VALUE*>(q.param_values);
  // Every execute reads the caller's values again: lengths, NULL flags and dates are
  // those of this execute, not of the first.
  for (int32_t i = 0; i < q.param_count; ++i) {
    const int32_t type = q.param_defs[i].type;
    const bool null = values[i].indicator == DB_IND_NULL || !values[i].value;
    SQLLEN& ind = q.param_indicators[i];
    ind = null ? SQL_NULL_DATA : 0;
    SQLSMALLINT c_type = 0, sql_type = 0;
    SQLULEN size = 0;
    SQLPOINTER value = values[i].value;
    SQLLEN length = q.param_defs[i].size;
    switch (type) {
      case DB_CT_SMALLINT:
      case DB_CT_INTEGER:
      case DB_CT_FLOAT:
      case DB_CT_DOUBLE:
      case DB_CT_INT64: vyr::light::db_fixed_param_types(type, &c_type, &sql_type); break;
      case DB_CT_STRING:
      case DB_CT_NSTRING: {
        c_type = SQL_C_WCHAR, sql_type = SQL_VARCHAR;
        const SQLLEN bytes = null ? 0 : SQLLEN(MUB_wstrlen(static_cast<const VYRWCHAR*>(value))) * 2;
        size = SQLULEN(bytes), length = bytes;
        if (!null) ind = bytes;
        break;
      }
      case DB_CT_BLOB: {
        c_type = SQL_C_BINARY, sql_type = SQL_LONGVARBINARY;
        const auto* blob = static_cast<const DB_BLOB_VALUE*>(value);
        const SQLLEN bytes = blob ? blob->length : 0;
        size = SQLULEN(bytes), length = bytes;
        value = blob ? blob->data : nullptr;
        if (!null) ind = bytes;
        break;
      }
      case DB_CT_DATE: {
        c_type = SQL_C_TYPE_TIMESTAMP, sql_type = SQL_TYPE_TIMESTAMP;
        SQL_TIMESTAMP_STRUCT* ts = q.param_timestamps ? q.param_timestamps[i] : nullptr;
        if (!ts) return QO_INVALID_POINTER;
        if (!null) {
          const auto* d = static_cast<const DB_DATE_VALUE*>(value);
          ts->year = static_cast<SQLSMALLINT>(d->tm_year + 1900);
          ts->month = static_cast<SQLUSMALLINT>(d->tm_mon + 1);
          ts->day = static_cast<SQLUSMALLINT>(d->tm_mday);
          ts->hour = static_cast<SQLUSMALLINT>(d->tm_hour);
          ts->minute = static_cast<SQLUSMALLINT>(d->tm_min);
          ts->second = static_cast<SQLUSMALLINT>(d->tm_sec);
          ts->fraction = 0;
        }
        value = ts, length = sizeof *ts;
        break;
      }
      default:
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "db_stream_set_parameter_values::Invalid column data type (%d)\n", int(type));
        return QO_INVALID_COLUMN_KIND;
    }
    SQLRETURN rc = SQLBindParameter(hstmt, SQLUSMALLINT(first + i), SQL_PARAM_INPUT, c_type, sql_type, size, 0, value,
                                    length, &ind);
    if (!db_cli_ok(rc)) return db_stream_fail(stream, rc);
  }
  return 0;
}

int db_stream_execute_sql(DB_STREAM* stream) {
  return TD_EXIT(stream, vyr::light::db_stream_execute_with(stream, db_init_attr_array, db_stream_set_parameter_values));
}

namespace sql_stream {

// The shape column of the current row decoded into the caller's shape.
int S_copy_feature_column(DB_STREAM* s) {
  const int shape = s->spatial_column_index;
  s->sql.row_lengths[shape] = s->sql.lengths[shape];
  return db_copy_feature_row(s);
}

// The current row into the caller's values and indicators.
int db_fetch_attr_row(DB_STREAM* s, void** values, int16_t* indicators) {
  if (int rc = db_array_fetch_attrs(s)) return rc;
  LIGHT_STREAM_SQL& q = s->sql;
  const int shape = s->spatial_column_index;
  if (shape >= 0) {
    const SQLLEN len = q.lengths[shape];
    q.row_lengths[shape] = len;
    if (len != SQL_NULL_DATA && len != 0) {
      if (int rc = S_copy_feature_column(s)) {
        if (indicators) indicators[shape] = DB_IND_NULL;
        return rc;
      }
    }
  }
  for (int i = 0; i < q.column_count; ++i) {
    q.row_lengths[i] = q.lengths[i];
    q.long_lengths[i] = q.long_row_lengths[i];
    q.long_offsets[i] = 0;
    void* to = values ? values[i] : nullptr;
    const bool null = q.row_lengths[i] == SQL_NULL_DATA;
    if (indicators) indicators[i] = null ? DB_IND_NULL : DB_IND_VALUE;
    if (i == shape || !to || q.c_types[i] == 0) continue;
    if (is_long_column(s, i)) {
      auto* v = static_cast<DB_BLOB_VALUE*>(to);
      if (null) {
        v->length = 0;
        continue;
      }
      // The row carries the first piece; the rest goes by segments.
      int64_t n = q.long_lengths[i] < TD_LONG_PIECE ? q.long_lengths[i] : TD_LONG_PIECE;
      if (v->capacity >= 0 && n > v->capacity) n = v->capacity;
      if (n > 0 && v->data) std::memcpy(v->data, q.column_data[i], size_t(n));
      v->length = static_cast<int32_t>(n);
      q.long_offsets[i] = n;
    } else if (is_date_column(q.c_types[i])) {
      if (!null) vyr::light::db_odbc_datetime_to_tm(q.column_data[i], q.c_types[i], static_cast<DB_DATE_VALUE*>(to));
    } else {
      std::memcpy(to, q.column_data[i], size_t(q.buffer_lengths[i]));
      if (q.columns[i].type == DB_CT_STRING && q.buffer_lengths[i] > kTrimAbove)
        db_trim_trailing_blanks(static_cast<VYRWCHAR*>(to));
    }
  }
  return 0;
}

}  // namespace sql_stream

}  // namespace vyr::teradata

using namespace vyr::teradata;

extern "C" {

int DB_stream_prepare_sql(DB_STREAM* stream, const VYRWCHAR* sql, int32_t /*flag*/) {
  return TD_EXIT(stream, vyr::light::db_stream_prepare_with(stream, sql, u"SHOWVYR DbServer", db_stream_prepare_sql));
}

int DB_stream_describe_sql(DB_STREAM* stream, const DB_REGINFO* /*registration*/, int16_t* count, DB_COLUMN_DEF** defs,
                           QO_LAYER*** layers, int32_t** spatial_kinds) {
  return TD_EXIT(stream, vyr::light::db_stream_describe_with(stream, count, defs, layers, spatial_kinds,
                                                             db_describe_select));
}

int DB_stream_execute_query(DB_STREAM* stream, int32_t /*log_descriptor*/, int32_t /*rebuild*/,
                            const DB_STATE_SELECT* /*state_select*/, void** values) {
  return TD_EXIT(stream, vyr::light::db_stream_execute_query_with(stream, values, db_stream_execute_sql));
}

int DB_stream_fetch_row(DB_STREAM* stream, int32_t /*add_to_log*/, void** values, int16_t* indicators,
                        int32_t* /*filter_results*/, int64_t* row_id) {
  return TD_EXIT(stream,
                 vyr::light::db_stream_fetch_row_with(stream, values, indicators, row_id, sql_stream::db_fetch_attr_row));
}

int DB_stream_get_blob_segment(DB_STREAM* stream, int16_t column, int32_t size, int32_t* length, void* buffer) {
  if (!stream || !length) return QO_INVALID_POINTER;
  *length = 0;
  LIGHT_STREAM_SQL& q = stream->sql;
  if (column < 0 || column >= q.column_count || !q.long_lengths || !q.long_offsets || !q.column_data) return 0;
  const int64_t total = q.long_lengths[column] > 0 ? q.long_lengths[column] : 0;
  int64_t& offset = q.long_offsets[column];
  int64_t n = offset + size > total ? total - offset : size;
  if (n <= 0 || !buffer || !q.column_data[column]) return 0;
  std::memcpy(buffer, static_cast<const char*>(q.column_data[column]) + offset, size_t(n));
  offset += n;
  *length = static_cast<int32_t>(n);
  return 0;
}

int DB_stream_set_coordref(DB_STREAM* stream, int16_t column, KxCoordRef* coordref) {
  if (!stream || !stream->common.instance || !coordref) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  LIGHT_STREAM_SQL& q = stream->sql;
  QO_LAYER* layer = stream->common.layer;
  if (stream->noreg_insert_mode || q.column_count == 0) {
    if (layer && layer->coordref) {
      char* kept = layer->coordref->description;
      int32_t krc = KxCoordRefDuplicate(coordref, layer->coordref);
      layer->coordref->description = kept;
      if (krc != 0) return TD_EXIT(stream, MUB_map_shape_error_to_vyr(krc));
    }
    return TD_EXIT(stream, 0);
  }
  if (column < 0 || column >= q.column_count || q.columns[column].type != DB_CT_SHAPE)
    return TD_EXIT(stream, QO_INVALID_COLUMN_TYPE);
  // The caller keeps its record: the stream holds a copy with its own text.
  KxCoordRef* copy = nullptr;
  if (int32_t krc = KxCoordRefCreate(&copy)) return TD_EXIT(stream, MUB_map_shape_error_to_vyr(krc));
  int32_t krc = KxCoordRefDuplicate(coordref, copy);
  const char* text = coordref->description ? coordref->description : "";
  copy->description = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  if (krc != 0 || !copy->description) {
    std::free(copy->description);
    copy->description = nullptr;
    KxCoordRefFree(copy);
    return TD_EXIT(stream, krc != 0 ? MUB_map_shape_error_to_vyr(krc) : QO_OUT_OF_MEMORY);
  }
  std::strcpy(copy->description, text);
  if (q.coordref) {
    std::free(q.coordref->description);
    q.coordref->description = nullptr;
    KxCoordRefFree(q.coordref);
  }
  q.coordref = copy;
  stream->srid = copy->srid;
  return TD_EXIT(stream, 0);
}

}  // extern "C"

#undef TD_FAMILY  // the trace family of this file only
