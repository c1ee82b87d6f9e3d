// The values of an SQL stream's statement that the one-row light builds handle alike:
// the caller's parameters bound for each execute, a fetched row handed to the caller,
// long values in pieces and the stream's coordinate reference.
#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/light_instance.h"
#include "vyr/light/light_row_buffers.h"
#include "vyr/light/light_stream_sql.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"

namespace vyr::light {

namespace {

// Strings longer than this come back without their trailing blanks.
constexpr int32_t kTrimAbove = 254;

// Long columns are handed over in pieces through a blob value and not copied whole. The spatial
// column counts as one by its position, whatever its types are.
bool is_long_column(const DB_STREAM* s, int i) {
  const LIGHT_STREAM_SQL& q = s->sql;
  return q.c_types[i] == SQL_C_BINARY || q.columns[i].type == DB_CT_CLOB || q.columns[i].type == DB_CT_NCLOB ||
         i == s->spatial_column_index;
}

bool is_date_column(int16_t c_type) {
  return c_type == SQL_C_DATE || c_type == SQL_C_TIME || c_type == SQL_C_TIMESTAMP || c_type == SQL_C_TYPE_TIMESTAMP;
}

// The paging offset counts rows from 1 on this DBMS, the caller's from 0: the copy bound
// is one more, of the value's own type. Types without a number are bound as they are.
void* shifted_offset(LIGHT_STREAM_SQL& q, int32_t type, void* value) {
  // The caller's value stays as it is, so executing again does not shift it twice: an offset of 20
  // is bound as 21 each time. The raw bytes are copied so that one small buffer in the stream
  // serves all five types.
  switch (type) {
    case DB_CT_SMALLINT: {
      const int16_t v = int16_t(*static_cast<const int16_t*>(value) + 1);
      std::memcpy(q.limit_offset_copy, &v, sizeof v);
      break;
    }
    case DB_CT_INTEGER: {
      const int32_t v = *static_cast<const int32_t*>(value) + 1;
      std::memcpy(q.limit_offset_copy, &v, sizeof v);
      break;
    }
    case DB_CT_INT64: {
      const int64_t v = *static_cast<const int64_t*>(value) + 1;
      std::memcpy(q.limit_offset_copy, &v, sizeof v);
      break;
    }
    case DB_CT_FLOAT: {
      const float v = *static_cast<const float*>(value) + 1.0f;
      std::memcpy(q.limit_offset_copy, &v, sizeof v);
      break;
    }
    case DB_CT_DOUBLE: {
      const double v = *static_cast<const double*>(value) + 1.0;
      std::memcpy(q.limit_offset_copy, &v, sizeof v);
      break;
    }
    default: return value;
  }
  // Lives in the stream because the driver reads a bound value at execute, when a local copy would
  // be gone.
  return q.limit_offset_copy;
}

}  // namespace

// Shortens the text in place: a b followed by a blank and a newline keeps just its b, and a text
// of blanks alone becomes empty.
void db_trim_trailing_blanks(VYRWCHAR* text) {
  if (!text) return;
  int32_t n = MUB_wstrlen(text);
  while (n > 0 && (text[n - 1] == u' ' || text[n - 1] == u'\t' || text[n - 1] == u'\n')) --n;
  text[n] = 0;
}

// Binds the caller's values to the parameters numbered from first upward. With first 3, the
// caller's first value goes to parameter 3.
int db_stream_bind_parameters(DB_STREAM* stream, vyr::odbc::CliCursor* cursor, int32_t first, const ParamRules& rules) {
  LIGHT_STREAM_SQL& q = stream->sql;
  DB_INSTANCE* inst = stream->common.instance;
  if (!cursor) cursor = &db_statement(q);
  // The server question has exactly one parameter, and the stream supplies it; the caller's
  // parameters are not looked at.
  if (q.server_name_param) return db_bind_server_name(stream, cursor);
  if (q.param_count <= 0) return 0;
  // Too few slots means that the arrays could not grow in DB_stream_set_parameter_info; going on
  // would write past them.
  if (!q.param_defs || !q.param_values || q.param_slots < q.param_count) return QO_INVALID_POINTER;
  // Remembered because db_stream_execute_with passes it back in at the next execute.
  q.first_param_number = first;
  auto* values = static_cast<DB_PARAM_VALUE*>(q.param_values);
  // The offset is the last parameter but one: of 5 parameters it is index 3. With fewer than two,
  // or no shift asked for, -1 matches no index.
  const int32_t offset_param = q.limit_offset_shift && q.param_count >= 2 ? q.param_count - 2 : -1;
  // Every execute reads the caller's values again: lengths, NULL flags and dates are
  // those of this execute, not of the first.
  for (int32_t i = 0; i < q.param_count; ++i) {
    const int32_t type = q.param_defs[i].type;
    // A missing value pointer is a NULL too, whatever the indicator says.
    const bool null = values[i].indicator == DB_IND_NULL || !values[i].value;
    // A reference into the stream's array and not a local: the driver keeps this address and reads
    // it at execute, so the array must not be reallocated between the bind and the execute.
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
      case DB_CT_INT64:
        db_fixed_param_types(type, &c_type, &sql_type);
        // A NULL offset has no value to add to and is bound as it is.
        if (i == offset_param && !null) value = shifted_offset(q, type, value);
        break;
      case DB_CT_STRING:
      case DB_CT_NSTRING: {
        c_type = SQL_C_WCHAR, sql_type = SQL_VARCHAR;
        // Counted in bytes, two for each character: abc gives 6. A NULL is not measured, as its
        // pointer may be null.
        const SQLLEN bytes = null ? 0 : SQLLEN(MUB_wstrlen(static_cast<const VYRWCHAR*>(value))) * 2;
        size = SQLULEN(bytes), length = bytes;
        if (!null) ind = bytes;
        break;
      }
      case DB_CT_BLOB: {
        c_type = SQL_C_BINARY, sql_type = rules.blob_sql_type;
        const auto* blob = static_cast<const DB_BLOB_VALUE*>(value);
        const SQLLEN bytes = blob ? blob->length : 0;
        size = SQLULEN(bytes), length = bytes;
        value = blob ? blob->data : nullptr;
        if (!null) ind = bytes;
        break;
      }
      case DB_CT_DATE: {
        c_type = SQL_C_TYPE_TIMESTAMP, sql_type = rules.date_sql_type;
        SQL_TIMESTAMP_STRUCT* ts = q.param_timestamps ? q.param_timestamps[i] : nullptr;
        // Null here means that the timestamp of this slot was not allocated when the parameters
        // were named.
        if (!ts) return QO_INVALID_POINTER;
        // The driver gets the stream's own structure, not the caller's broken-down time, and it is
        // refilled for each execute. For a NULL it keeps its old contents, which the indicator
        // makes irrelevant.
        if (!null) db_tm_to_sql_datetime(static_cast<const DB_DATE_VALUE*>(value), SQL_C_TYPE_TIMESTAMP, ts);
        value = ts, length = sizeof *ts;
        break;
      }
      default:
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR,
                         "db_stream_set_parameter_values::Invalid column data type (%d)\n", int(type));
        return QO_INVALID_COLUMN_KIND;
    }
    SQLRETURN rc = cursor->bindParameterTo(SQLUSMALLINT(first + i), c_type, sql_type, size, 0, value, length, &ind);
    if (!db_cli_ok(rc)) return db_stream_fail(stream, rc);
  }
  return 0;
}

// Fetches one row into the stream's buffers and hands its columns on. Either values or indicators
// may be null, and so may single entries of values; the lengths are still recorded for later
// calls.
int db_fetch_row_values(DB_STREAM* s, void** values, int16_t* indicators, CopyFeatureFn copy_feature) {
  if (int rc = db_fetch_row_buffers(s)) return rc;
  LIGHT_STREAM_SQL& q = s->sql;
  const int shape = s->spatial_column_index;
  // The shape goes first: if it cannot be converted, the row fails before any other column has
  // been written to the caller. A NULL or empty shape is not converted at all.
  if (shape >= 0) {
    const SQLLEN len = q.lengths[shape];
    q.row_lengths[shape] = len;
    if (len != SQL_NULL_DATA && len != 0) {
      if (int rc = copy_feature(s)) {
        if (indicators) indicators[shape] = DB_IND_NULL;
        return rc;
      }
    }
  }
  for (int i = 0; i < q.column_count; ++i) {
    // Noted before any column is skipped, and the offset goes back to 0, so that the pieces of a
    // long value start afresh with each row.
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
      int64_t n = q.long_lengths[i] < LIGHT_LONG_PIECE ? q.long_lengths[i] : LIGHT_LONG_PIECE;
      // A negative capacity sets no limit of the caller's.
      if (v->capacity >= 0 && n > v->capacity) n = v->capacity;
      if (n > 0 && v->data) std::memcpy(v->data, q.column_data[i], size_t(n));
      v->length = static_cast<int32_t>(n);
      // Reading by segments continues from here: if 40 bytes of a 100-byte value were handed over,
      // the next segment starts at byte 40.
      q.long_offsets[i] = n;
    } else if (is_date_column(q.c_types[i])) {
      if (!null) db_odbc_datetime_to_tm(q.column_data[i], q.c_types[i], static_cast<DB_DATE_VALUE*>(to));
    } else {
      // Copies the full length of the column's buffer, not of the value, so the caller's slot must
      // have that many bytes.
      std::memcpy(to, q.column_data[i], size_t(q.buffer_lengths[i]));
      if (q.columns[i].type == DB_CT_STRING && q.buffer_lengths[i] > kTrimAbove)
        db_trim_trailing_blanks(static_cast<VYRWCHAR*>(to));
    }
  }
  return 0;
}

// Each call hands over the next piece of the current row's value and moves on. A length of 0 with
// a return of 0 tells that nothing is left; a column out of range or a stream without row buffers
// gives the same answer.
int db_stream_get_blob_segment(DB_STREAM* stream, int16_t column, int32_t size, int32_t* length, void* buffer) {
  if (!stream || !length) return QO_INVALID_POINTER;
  *length = 0;
  LIGHT_STREAM_SQL& q = stream->sql;
  if (column < 0 || column >= q.column_count || !q.long_lengths || !q.long_offsets || !q.column_data) return 0;
  // A NULL may carry a negative length, which is taken as nothing to read.
  const int64_t total = q.long_lengths[column] > 0 ? q.long_lengths[column] : 0;
  int64_t& offset = q.long_offsets[column];
  // The last piece is cut to what remains: of 100 bytes with 90 read, a request for 20 gets 10,
  // and the one after it gets none.
  int64_t n = offset + size > total ? total - offset : size;
  if (n <= 0 || !buffer || !q.column_data[column]) return 0;
  std::memcpy(buffer, static_cast<const char*>(q.column_data[column]) + offset, size_t(n));
  offset += n;
  *length = static_cast<int32_t>(n);
  return 0;
}

int db_stream_set_coordref_with(DB_STREAM* stream, int16_t column, KxCoordRef* coordref, bool sets_srid) {
  if (!stream || !stream->common.instance || !coordref) return QO_INVALID_POINTER;
  DB_stream_clear_xerr(stream);
  LIGHT_STREAM_SQL& q = stream->sql;
  QO_LAYER* layer = stream->common.layer;
  // An insert, or a statement without result columns, takes the reference for the whole stream and
  // ignores the column. A query must name one of its shape columns.
  if (stream->noreg_insert_mode || q.column_count == 0) {
    if (layer && layer->coordref) {
      // The layer keeps its own description text; the pointer is restored before the result is
      // tested, so a failed copy cannot leave it pointing at the caller's.
      char* kept = layer->coordref->description;
      int32_t krc = KxCoordRefDuplicate(coordref, layer->coordref);
      layer->coordref->description = kept;
      if (krc != 0) return MUB_map_shape_error_to_vyr(krc);
    }
    // Kept here too: a reference named before the insert's set-up makes its layer (an
    // inactive one and SRID -1 else), and one named after gives the rows its SRID.
  } else if (column < 0 || column >= q.column_count || !q.columns || q.columns[column].type != DB_CT_SHAPE) {
    return QO_INVALID_COLUMN_TYPE;
  }
  if (int rc = db_stream_keep_coordref(stream, coordref)) return rc;
  // Read from the copy just kept, which replaced any earlier one.
  if (sets_srid) stream->srid = q.coordref->srid;
  return 0;
}

int db_stream_keep_coordref(DB_STREAM* stream, const KxCoordRef* coordref) {
  LIGHT_STREAM_SQL& q = stream->sql;
  // The caller keeps its record: the stream holds a copy with its own text.
  KxCoordRef* copy = nullptr;
  if (int32_t krc = KxCoordRefCreate(&copy)) return MUB_map_shape_error_to_vyr(krc);
  int32_t krc = KxCoordRefDuplicate(coordref, copy);
  const char* text = coordref->description ? coordref->description : "";
  // The duplicate may have brought the caller's text pointer along. It is replaced before the
  // result is tested, so that the clean-up below frees only the stream's own text.
  copy->description = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  if (krc != 0 || !copy->description) {
    std::free(copy->description);
    copy->description = nullptr;
    KxCoordRefFree(copy);
    return krc != 0 ? MUB_map_shape_error_to_vyr(krc) : QO_OUT_OF_MEMORY;
  }
  std::strcpy(copy->description, text);
  // The earlier reference goes only now that the new one is complete; on any failure above the
  // stream keeps it.
  if (q.coordref) {
    std::free(q.coordref->description);
    q.coordref->description = nullptr;
    KxCoordRefFree(q.coordref);
  }
  q.coordref = copy;
  return 0;
}

}  // namespace vyr::light
