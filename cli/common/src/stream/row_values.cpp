// Parameters and row columns of a client's statement on a stream.
#include "vyr/cli/stream/row_values.h"

#include <cstring>

#include "vyr/cli/stream/edit_values.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::cli {

namespace {

// These types are read in binary segments into a DB_BLOB_VALUE, while the text types below go
// straight into a wide character buffer.
bool is_long(int32_t type) { return type == DB_CT_BLOB || type == DB_CT_CLOB || type == DB_CT_NCLOB; }
bool is_text(int32_t type) { return type == DB_CT_STRING || type == DB_CT_UUID || type == DB_CT_NSTRING; }

}  // namespace

// Follows the C tm conventions: years from 1900 and months from 0, so 5 March 2024 becomes 124, 2,
// 5. A fraction of a second is dropped, and -1 leaves daylight saving undetermined.
void db_date_value_of(const SQL_TIMESTAMP_STRUCT& ts, DB_DATE_VALUE* d) {
  std::memset(d, 0, sizeof *d);
  d->tm_year = ts.year - 1900;
  d->tm_mon = ts.month - 1;
  d->tm_mday = ts.day;
  d->tm_hour = ts.hour;
  d->tm_min = ts.minute;
  d->tm_sec = ts.second;
  d->tm_isdst = -1;
}

// Binds one parameter by its declared type. The value pointer must point to exactly that type, as
// it is cast without any check.
int db_bind_param_value(DB_INSTANCE* inst, vyr::odbc::CliCursor* c, int32_t type, const DB_PARAM_VALUE* v,
                        int16_t marker) {
  // A missing descriptor, a missing value pointer and a null indicator all bind NULL. The cases
  // below test this flag before they dereference the pointer.
  const int null = (!v || !v->value || v->indicator == DB_IND_NULL) ? 1 : 0;
  const void* p = null ? nullptr : v->value;
  switch (type) {
    case DB_CT_SMALLINT: return c->setShort(marker, null, null ? 0 : *static_cast<const int16_t*>(p));
    case DB_CT_INTEGER: return c->setInt(marker, null, null ? 0 : *static_cast<const int32_t*>(p));
    case DB_CT_FLOAT: return c->setFloat(marker, null, null ? 0 : *static_cast<const float*>(p));
    case DB_CT_DOUBLE: return c->setDouble(marker, null, null ? 0 : *static_cast<const double*>(p));
    case DB_CT_INT64: return c->setInt64(marker, null, null ? 0 : *static_cast<const int64_t*>(p));
    case DB_CT_STRING:
    case DB_CT_UUID:
    case DB_CT_NSTRING: return c->setWString(marker, null, static_cast<const VYRWCHAR*>(p));
    case DB_CT_DATE: {
      const SQL_TIMESTAMP_STRUCT ts =
          null ? SQL_TIMESTAMP_STRUCT{} : db_edit_timestamp(*static_cast<const DB_DATE_VALUE*>(p));
      return c->setDate(marker, null, &ts);
    }
    case DB_CT_BLOB: {
      const auto* b = static_cast<const DB_BLOB_VALUE*>(p);
      return c->setBlob(marker, null, null ? 0 : b->length, null ? nullptr : b->data);
    }
    default:
      MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR,
                       "db_stream_set_parameter_values::Invalid column data type (%d)\n", type);
      return QO_INVALID_COLUMN_KIND;
  }
}

// Works out how many rows fit the buffer, from 1 up to array_size. For an integer of size 4 and an
// SQL_WVARCHAR of size 50, the widths are 8 + 8 and 104 + 8, 128 bytes in all; a buffer of 12800
// bytes then gives 100 rows before the cap.
int32_t db_rowset_size(int16_t described_count, const int32_t* sizes, const int32_t* sql_types, int64_t buffer_bytes,
                       int32_t array_size) {
  int64_t width = 0;
  for (int16_t i = 0; i < described_count; ++i) {
    int64_t size = sizes ? sizes[i] : 0;
    // A negative or very large size counts as one long piece, which keeps a long column from
    // driving the estimate to a single row by its declared length.
    if (size < 0 || size > kLongPiece) size = kLongPiece;
    const int32_t type = sql_types ? sql_types[i] : 0;
    // Wide character sizes count characters, at two bytes each.
    if (type == SQL_WVARCHAR || type == SQL_WCHAR) size *= 2;
    // Each column is rounded up to a multiple of 8 bytes, plus 8 more.
    width += (size + 7) / 8 * 8 + 8;
  }
  const int64_t buffer = buffer_bytes > 0 ? buffer_bytes : 0;
  int64_t rows = width > 0 ? buffer / width : 1;
  const int32_t cap = array_size > 0 ? array_size : 1;
  if (rows > cap) rows = cap;
  // A row wider than the buffer, or a buffer of 0, still gives one row.
  if (rows < 1) rows = 1;
  return static_cast<int32_t>(rows);
}

// Moves the current row into the caller's buffers, column by column in ascending order, and stops
// at the first failure; columns read before it keep their new values. Shape, raster and XML values
// go through the reader, the rest straight from the cursor.
int db_read_row_columns(RowColumnReader& reader, DB_INSTANCE* inst, vyr::odbc::CliCursor* c,
                        const DB_COLUMN_DEF* columns, int16_t column_count, const int32_t* sql_types, int16_t count,
                        bool skip_shape, void** values, int16_t* indicators, int16_t* shape_null, int64_t* feature_id,
                        int32_t* row_srid) {
  for (int16_t i = 0; i < count && i < column_count; ++i) {
    // A skipped shape column leaves its value and indicator untouched.
    if (skip_shape && columns[i].type == DB_CT_SHAPE) continue;
    const DB_COLUMN_DEF& d = columns[i];
    // The cursor numbers columns from 1, the arrays from 0.
    const int16_t n = static_cast<int16_t>(i + 1);
    void* v = values ? values[i] : nullptr;
    int null = 0;
    int rc = 0;
    // Each column that is read needs a buffer, so a null values array fails at the first one.
    if (!v) {
      rc = QO_INVALID_POINTER;
    } else if (is_text(d.type)) {
      // The buffer holds the column's size plus the terminator: a longer value is cut.
      rc = c->getWString(n, &null, static_cast<VYRWCHAR*>(v), size_t(d.size > 0 ? d.size : 0) + 1);
    } else if (is_long(d.type)) {
      auto* b = static_cast<DB_BLOB_VALUE*>(v);
      const int32_t room = b->capacity > 0 && b->capacity < kLongPiece ? b->capacity : kLongPiece;
      // An empty value stays a value: only NULL is reported as NULL.
      rc = c->getBlobSegment(n, room, &null, &b->length, b->data);
    } else {
      bool refused = false;
      switch (d.type) {
        case DB_CT_SMALLINT: rc = c->getShort(n, &null, static_cast<int16_t*>(v)); break;
        case DB_CT_INTEGER: rc = c->getInt(n, &null, static_cast<int32_t*>(v)); break;
        case DB_CT_FLOAT: rc = c->getFloat(n, &null, static_cast<float*>(v)); break;
        case DB_CT_DOUBLE: rc = c->getDouble(n, &null, static_cast<double*>(v)); break;
        case DB_CT_INT64: rc = c->getInt64(n, &null, static_cast<int64_t*>(v)); break;
        case DB_CT_RASTER: rc = reader.read_raster(c, n, static_cast<QO_RASTERATTR*>(v), &null); break;
        case DB_CT_DATE: {
          SQL_TIMESTAMP_STRUCT ts{};
          rc = c->getDate(n, &null, &ts);
          // A NULL date leaves the caller's structure as it was; only the indicator tells.
          if (rc == 0 && !null) db_date_value_of(ts, static_cast<DB_DATE_VALUE*>(v));
          break;
        }
        case DB_CT_SHAPE: rc = reader.read_shape(c, i, n, v, &null, shape_null, feature_id, row_srid); break;
        case DB_CT_XML:
          rc = reader.read_xml(c, i, n, static_cast<DB_BLOB_VALUE*>(v), &null);
          // A result of 1 from read_xml means the type is refused, not an error code, so it ends
          // in the same message and code as an unknown type.
          refused = rc == 1;
          break;
        default: refused = true; break;
      }
      if (refused) {
        MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "db_fetch_attr_row() Error in converting type = %d\n",
                         sql_types ? sql_types[i] : d.type);
        return QO_INVALID_DATA_TYPE;
      }
    }
    // Returning here leaves the failed column's indicator unwritten.
    if (rc != 0) return rc;
    if (indicators) indicators[i] = null ? DB_IND_NULL : DB_IND_VALUE;
  }
  return 0;
}

}  // namespace vyr::cli
