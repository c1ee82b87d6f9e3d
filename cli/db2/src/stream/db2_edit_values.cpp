/*
 * Carries one row at a time from the caller's values to DB2's parameter markers.
 * db_edit_buffers_init lays out the buffers with every column NULL, db_edit_copy_row fills them
 * from a row, and db_edit_bind_column gives their addresses and indicators to the statement. CLI
 * reads bound parameters at execution, so the Db2EditBuffers must stay in place, unresized, until
 * then. Columns for which db_edit_bound_per_row is true must be copied first and bound afterwards
 * for each row, since their address and length come from the row itself.
 */
#include "stream/db2_edit_values.h"

#include <cstring>
#include <new>

#include "connection/db2_errors.h"
#include "stream/db2_native_xml_values.h"
#include "stream/db2_shape_value.h"
#include "stream/db2_stream_rasters.h"
#include "vyr/cli/stream/edit_values.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::db2 {

namespace {

// DB2's large object types.
constexpr SQLSMALLINT kEditSqlBlob = -98, kEditSqlClob = -99;

// A range test: it relies on the client type codes running without gaps from DB_CT_SMALLINT to
// DB_CT_NCLOB.
bool edit_type_known(int32_t type) { return type >= DB_CT_SMALLINT && type <= DB_CT_NCLOB; }

// Characters a text column holds: a UUID's 38, else the column's width.
size_t edit_text_width(const DB_COLUMN_DEF& d) {
  // A UUID's width ignores the column's declared size. For the other text types a size of zero or
  // less gives 0, which db_edit_copy_row turns into NULL.
  if (d.type == DB_CT_UUID) return 38;
  return d.size > 0 ? size_t(d.size) : 0;
}

// Must agree with what db_tm_to_sql_datetime writes for the same kind, or the copy would run into
// the next column's buffer.
size_t edit_date_bytes(DateKind k) {
  switch (k) {
    case DateKind::kDate: return sizeof(SQL_DATE_STRUCT);
    case DateKind::kTime: return sizeof(SQL_TIME_STRUCT);
    default: return sizeof(SQL_TIMESTAMP_STRUCT);
  }
}

// Bytes of a column's fixed buffer; 0 for the values bound from the caller's records.
size_t edit_buffer_bytes(const DB_COLUMN_DEF& d, DateKind k) {
  // Text is held as two-byte characters plus a terminator, so a width of 10 takes 22 bytes.
  switch (d.type) {
    case DB_CT_SMALLINT: return 2;
    case DB_CT_INTEGER:
    case DB_CT_RASTER:  // its raster id
    case DB_CT_FLOAT: return 4;
    case DB_CT_DOUBLE:
    case DB_CT_INT64: return 8;
    case DB_CT_STRING:
    case DB_CT_NSTRING:
    case DB_CT_UUID: return 2 * edit_text_width(d) + 2;
    case DB_CT_DATE: return edit_date_bytes(k);
    default: return 0;
  }
}

// Offsets count bytes while the block is made of 64-bit words, hence the cast before adding. A
// column with a zero-size buffer gets an address that must not be written to.
unsigned char* edit_buffer_of(Db2EditBuffers& b, size_t i) {
  return reinterpret_cast<unsigned char*>(b.block.data()) + b.offsets[i];
}

// Reads the statement's diagnostics into the stream's extended error and logs the return code, so
// each failed bind ends in the same -51.
int edit_bind_failure(DB_STREAM* s, vyr::odbc::CliCursor& st, SQLRETURN r) {
  DB_CLI_ERROR record{};
  db_cli_get_diag_record(&record, s->common.instance, st.statement(), r);
  db_cli_set_stream_xerr(s, record);
  MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "S_bind_column Bind Error (%d).\n", int(r));
  return QO_DB_IO_ERROR;
}

}  // namespace

// Takes both the ODBC 2 and the ODBC 3 codes. Any other type is handled as a timestamp.
DateKind db_date_kind_of(int32_t sql_type) {
  switch (sql_type) {
    case SQL_DATE:
    case SQL_TYPE_DATE: return DateKind::kDate;
    case SQL_TIME:
    case SQL_TYPE_TIME: return DateKind::kTime;
    default: return DateKind::kTimestamp;
  }
}

// These values lie in the caller's memory or in vectors that may move when they grow, so an
// address bound for one row may not serve the next.
bool db_edit_bound_per_row(int32_t type) {
  return type == DB_CT_BLOB || type == DB_CT_SHAPE || type == DB_CT_CLOB || type == DB_CT_NCLOB || type == DB_CT_XML;
}

int db_edit_buffers_init(DB_INSTANCE* inst, const char* caller, const std::vector<DB_COLUMN_DEF>& defs,
                         const std::vector<DateKind>& date_kinds, int16_t shape_index, Db2EditBuffers* out) {
  // Everything is built in a local and moved out at the end, so a refused type or a lack of memory
  // leaves *out unchanged.
  try {
    Db2EditBuffers b;
    b.defs = defs;
    b.date_kinds = date_kinds;
    // Columns without a given kind become timestamps, which keeps date_kinds as long as defs.
    b.date_kinds.resize(defs.size(), DateKind::kTimestamp);
    b.shape_index = shape_index;
    size_t total = 0;
    for (size_t i = 0; i < defs.size(); ++i) {
      const int32_t type = defs[i].type;
      if (!edit_type_known(type)) {
        MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "%s::Invalid column data type (%d)\n", caller, type);
        return QO_INVALID_COLUMN_KIND;
      }
      // Rounds up to whole 8-byte words: 22 bytes become 24, 2 become 8, and 0 stays 0. A column
      // without a fixed buffer therefore shares its offset with the column after it.
      const size_t bytes = (edit_buffer_bytes(defs[i], b.date_kinds[i]) + 7) / 8 * 8;
      b.offsets.push_back(total);
      b.sizes.push_back(bytes);
      total += bytes;
    }
    // The total is a multiple of 8, so the division is exact, and 64-bit elements give each buffer
    // its alignment.
    b.block.assign(total / 8, 0);
    b.indicators.assign(defs.size(), SQL_NULL_DATA);
    b.longs.assign(defs.size(), nullptr);
    b.xml_values.assign(defs.size(), {});
    *out = std::move(b);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The year counts from 1900 and the month from 0: tm_year 124, tm_mon 0, tm_mday 15 becomes
// 2024-01-15. The structure is built locally and copied as bytes, so `out` needs room for it but
// no particular alignment.
void db_tm_to_sql_datetime(const DB_DATE_VALUE& tm, void* out, DateKind kind) {
  switch (kind) {
    case DateKind::kDate: {
      SQL_DATE_STRUCT d{};
      d.year = SQLSMALLINT(tm.tm_year + 1900);
      d.month = SQLUSMALLINT(tm.tm_mon + 1);
      d.day = SQLUSMALLINT(tm.tm_mday);
      std::memcpy(out, &d, sizeof d);
      return;
    }
    case DateKind::kTime: {
      SQL_TIME_STRUCT t{};
      t.hour = SQLUSMALLINT(tm.tm_hour);
      t.minute = SQLUSMALLINT(tm.tm_min);
      t.second = SQLUSMALLINT(tm.tm_sec);
      std::memcpy(out, &t, sizeof t);
      return;
    }
    default: {
      const SQL_TIMESTAMP_STRUCT ts = vyr::cli::db_edit_timestamp(tm);
      std::memcpy(out, &ts, sizeof ts);
      return;
    }
  }
}

// `index` must lie within defs. A fixed-width column can be bound once, because later rows change
// only the buffer and indicator behind the same addresses; the per-row types take their length and
// data from the row last copied.
int db_edit_bind_column(DB_STREAM* s, vyr::odbc::CliCursor& st, int16_t index, SQLUSMALLINT number,
                        Db2EditBuffers& b) {
  const DB_COLUMN_DEF& d = b.defs[size_t(index)];
  if (!edit_type_known(d.type)) {
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_ERROR, "S_bind_column::Invalid column data type (%d)\n",
                     d.type);
    return QO_INVALID_COLUMN_KIND;
  }
  SQLLEN* ind = &b.indicators[size_t(index)];
  SQLSMALLINT c_type = 0, sql_type = 0;
  SQLULEN size = 0;
  SQLLEN length = 0;
  SQLPOINTER data = edit_buffer_of(b, size_t(index));
  switch (d.type) {
    case DB_CT_SMALLINT: c_type = SQL_C_SSHORT, sql_type = SQL_SMALLINT, size = 2, length = 2; break;
    case DB_CT_INTEGER:
    case DB_CT_RASTER: c_type = SQL_C_SLONG, sql_type = SQL_INTEGER, size = 0, length = 4; break;
    case DB_CT_FLOAT: c_type = SQL_C_FLOAT, sql_type = SQL_FLOAT, size = 4, length = 4; break;
    case DB_CT_DOUBLE: c_type = SQL_C_DOUBLE, sql_type = SQL_DOUBLE, size = 8, length = 8; break;
    case DB_CT_INT64: c_type = SQL_C_SBIGINT, sql_type = SQL_BIGINT, size = 0, length = 8; break;
    case DB_CT_STRING:
    case DB_CT_NSTRING:
    case DB_CT_UUID:
      c_type = SQL_C_WCHAR, sql_type = SQL_CHAR;
      // The declared size and the buffer length differ for plain text: a width of 10 declares 42
      // but gives a 22-byte buffer. A UUID uses 78 for both.
      size = d.type == DB_CT_UUID ? 2 * edit_text_width(d) + 2 : 4 * edit_text_width(d) + 2;
      // The buffer's own bytes: the driver reads a terminated text, never past them.
      length = SQLLEN(2 * edit_text_width(d) + 2);
      break;
    case DB_CT_DATE: {
      const DateKind k = b.date_kinds[size_t(index)];
      // The C type and the SQL type are the same code here. The lengths below are those of the CLI
      // structures, 16 bytes for a timestamp and 6 for a date or a time.
      c_type = sql_type = k == DateKind::kDate ? SQL_TYPE_DATE : k == DateKind::kTime ? SQL_TYPE_TIME : SQL_TYPE_TIMESTAMP;
      size = 0;
      length = k == DateKind::kTimestamp ? 16 : 6;
      break;
    }
    case DB_CT_BLOB:
    case DB_CT_CLOB:
    case DB_CT_NCLOB: {
      // The data pointer is the caller's own, so that memory must stay valid until the statement
      // has run. NULL and empty values are both declared with size 1; the indicator tells them
      // apart.
      const DB_BLOB_VALUE* v = b.longs[size_t(index)];
      c_type = d.type == DB_CT_BLOB ? SQL_C_BINARY : SQL_C_WCHAR;
      sql_type = d.type == DB_CT_BLOB ? kEditSqlBlob : kEditSqlClob;
      length = v && *ind != SQL_NULL_DATA ? v->length : 0;
      size = SQLULEN(length > 0 ? length : 1);
      data = v ? v->data : nullptr;
      break;
    }
    // The shape binds here and returns, as it may take two markers. When the constructor has a
    // second one, the annotation goes to number + 1, and the caller must count on from number + 2.
    case DB_CT_SHAPE: {
      const bool null = *ind == SQL_NULL_DATA;
      length = null ? 0 : SQLLEN(b.shape_value.size());
      size = SQLULEN(length > 0 ? length : 1);
      // shape_value can still hold an earlier row's bytes when this row's shape is NULL, so the
      // pointer is withheld as well as the length.
      SQLRETURN r = st.bindParameterTo(number, SQL_C_BINARY, kEditSqlBlob, size, 0, null ? nullptr : b.shape_value.data(),
                                       length, ind);
      if (!SQL_SUCCEEDED(r)) return edit_bind_failure(s, st, r);
      if (kShapeConstructorMarkers < 2) return 0;
      // The annotation text: NULL when there is none.
      r = st.bindParameterTo(SQLUSMALLINT(number + 1), SQL_C_WCHAR, SQL_CHAR, SQLULEN(4 * kShapeAnnoWidth + 2), 0,
                             b.anno.data(), SQLLEN(2 * b.anno.size() + 2), &b.anno_indicator);
      return SQL_SUCCEEDED(r) ? 0 : edit_bind_failure(s, st, r);
    }
    case DB_CT_XML: {
      const Db2NativeXmlBind x = db_edit_native_xml_bind(b.xml_values[size_t(index)], *ind);
      c_type = x.c_type, sql_type = x.sql_type, size = x.size, length = x.length, data = x.data;
      break;
    }
    default: return QO_FUNCTION_NOT_SUPPORTED;
  }
  const SQLRETURN r = st.bindParameterTo(number, c_type, sql_type, size, 0, data, length, ind);
  return SQL_SUCCEEDED(r) ? 0 : edit_bind_failure(s, st, r);
}

// Stops at the first column it cannot take. The columns before it already hold the new row by
// then, so after an error the buffers mix two rows and must not be executed.
int db_edit_copy_row(DB_INSTANCE* inst, const QO_LAYER* layer, const int16_t* indicators, void* const* values,
                     Db2EditBuffers& b) {
  for (size_t i = 0; i < b.defs.size(); ++i) {
    const DB_COLUMN_DEF& d = b.defs[i];
    SQLLEN& ind = b.indicators[i];
    // A missing value pointer means NULL even when the indicator says otherwise.
    const bool null = indicators[i] == DB_IND_NULL || !values[i];
    if (!edit_type_known(d.type)) {
      MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_copy_row_data::Invalid column data type (%d)\n", d.type);
      return QO_INVALID_COLUMN_KIND;
    }
    // Done before the NULL test: otherwise a row with a NULL shape would keep the annotation of
    // the row before it.
    if (d.type == DB_CT_SHAPE) {
      b.anno.clear();
      b.anno_indicator = SQL_NULL_DATA;
    }
    if (null) {
      ind = SQL_NULL_DATA;
      // Drops the pointer to the previous row's record, which the caller may have released.
      b.longs[i] = nullptr;
      continue;
    }
    unsigned char* at = edit_buffer_of(b, i);
    const void* v = values[i];
    switch (d.type) {
      case DB_CT_SMALLINT: std::memcpy(at, v, 2), ind = 2; break;
      case DB_CT_INTEGER:
      case DB_CT_FLOAT: std::memcpy(at, v, 4), ind = 4; break;
      case DB_CT_DOUBLE:
      case DB_CT_INT64: std::memcpy(at, v, 8), ind = 8; break;
      case DB_CT_RASTER:
        if (int rc = db_edit_copy_raster_id(v, at, &ind)) return rc;
        break;
      case DB_CT_STRING:
      case DB_CT_NSTRING:
      case DB_CT_UUID: {
        const size_t width = edit_text_width(d);
        // No room for even one character: the value is stored as NULL, not refused.
        if (width == 0) {
          ind = SQL_NULL_DATA;
          break;
        }
        const auto* t = static_cast<const VYRWCHAR*>(v);
        const size_t n = vyr::core::wlen(t);
        // The column would cut it: the row would not hold what the caller gave.
        if (n > width) return QO_NAME_TOO_LONG;
        // Clearing the whole buffer removes what is left of a longer earlier text and supplies the
        // terminator that SQL_NTS needs.
        std::memset(at, 0, 2 * width + 2);
        std::memcpy(at, t, n * sizeof(VYRWCHAR));
        ind = SQL_NTS;
        break;
      }
      case DB_CT_DATE:
        db_tm_to_sql_datetime(*static_cast<const DB_DATE_VALUE*>(v), at, b.date_kinds[i]);
        // For date and time structures the driver takes the length from the type; the indicator
        // only has to differ from SQL_NULL_DATA.
        ind = 0;
        break;
      case DB_CT_BLOB:
      case DB_CT_CLOB:
      case DB_CT_NCLOB: {
        const auto* blob = static_cast<const DB_BLOB_VALUE*>(v);
        // Length 0 without data is accepted as an empty value, which is not NULL. A negative
        // length must not get through, since the length becomes the indicator and negative
        // indicators have meanings of their own.
        if (blob->length < 0 || (blob->length > 0 && !blob->data)) return QO_INVALID_POINTER;
        b.longs[i] = blob;
        ind = blob->length;
        break;
      }
      case DB_CT_SHAPE: {
        // The layer is needed only for a shape that is present; rows with a NULL shape, or tables
        // without one, may pass none.
        if (!layer) return QO_INVALID_POINTER;
        const auto* shape = static_cast<const COMPRESSED_FEATURE*>(v);
        if (int rc = db_shape_value_encode(shape, *layer, &b.shape_value)) return rc;
        ind = SQLLEN(b.shape_value.size());
        // An annotation with an empty text counts as none, and its marker stays NULL.
        if (shape->anno && shape->anno->text[0]) {
          b.anno = vyr::core::wstr(shape->anno->text);
          b.anno_indicator = SQL_NTS;
        }
        break;
      }
      case DB_CT_XML:
        if (int rc = db_edit_copy_native_xml(v, &b.xml_values[i], &ind)) return rc;
        break;
      default: return QO_FUNCTION_NOT_SUPPORTED;
    }
  }
  return 0;
}

// A given record counts only when its registration id is above 0. Otherwise *out is cleared and
// filled by the server's lookup; a missing hook and a failed lookup both come back as false, with
// no error code to tell them apart.
bool db_edit_registration(DB_INSTANCE* inst, const DB_REGINFO* given, const std::u16string& target, DB_REGINFO* out) {
  if (given && given->registration_id > 0) {
    *out = *given;
    return true;
  }
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  *out = {};
  return h.registration_by_name_hook && h.registration_by_name_hook(h.server_context, target.c_str(), out) == 0;
}

}  // namespace vyr::db2
