/*
 * Carries one long value at a time from the caller's buffer to a statement marker.
 * db_long_writers_init makes a handle for each long column, and db_long_value_marker looks it up
 * by the column's position in the definitions, so init has to run first. The handles live in
 * LongWriters and are reused from value to value.
 */
#include "stream/ifx_long_values.h"

#include <sql.h>
#include <sqlext.h>

#include "connection/ifx_cli_profile.h"
#include "stream/ifx_stream_values.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

// Informix's driver code of a smart large object's pointer.
constexpr SQLSMALLINT kSqlInfxUdtFixed = -100;

// A writer's failure as the stream's extended error.
int writer_failure(DB_STREAM* s, DB_LO_HANDLE* h, int r) {
  // Out of memory goes back as it is, with no extended error. Other failures pass from the handle
  // to the instance and then to the stream.
  if (r == QO_OUT_OF_MEMORY) return r;
  DB_INSTANCE* inst = s->common.instance;
  db_cli_set_instance_xerr(inst, h->error);
  DB_stream_set_xerr(s, &inst->common.xerr);
  return QO_DB_IO_ERROR;
}

}  // namespace

bool db_is_long_value(int32_t type) { return type == DB_CT_BLOB || type == DB_CT_CLOB || type == DB_CT_NCLOB; }

LongWriters::~LongWriters() {
  for (DB_LO_HANDLE* h : handles)
    if (h) db_lo_free(h, false);  // the data is the caller's
}

int db_long_writers_init(DB_STREAM* s, const std::u16string& table, const std::vector<std::u16string>& columns,
                         const std::vector<DB_COLUMN_DEF>& defs, LongWriters* out) {
  // A repeated init frees the earlier handles first, since assign would drop their pointers.
  for (DB_LO_HANDLE*& h : out->handles)
    if (h) db_lo_free(h, false), h = nullptr;
  out->handles.assign(defs.size(), nullptr);
  for (size_t i = 0; i < defs.size(); ++i) {
    if (!db_is_long_value(defs[i].type)) continue;
    DB_LO_HANDLE* h = db_lo_handle_new();
    if (!h) return QO_OUT_OF_MEMORY;
    out->handles[i] = h;
    h->column = table + u"." + db_last_name_part(i < columns.size() ? columns[i] : std::u16string());
    const int r = db_lo_init(s->common.instance, h, out->use);
    if (!SQL_SUCCEEDED(r)) return writer_failure(s, h, r);
  }
  return 0;
}

int db_long_value_marker(DB_STREAM* s, LongWriters& w, size_t column, const void* value, bool null, MarkerValue* out) {
  DB_LO_HANDLE* h = column < w.handles.size() ? w.handles[column] : nullptr;
  if (!h) return QO_NOT_SET_UP;
  const auto* blob = static_cast<const DB_BLOB_VALUE*>(value);
  // A NULL needs no blob, and an empty value may have null data.
  if (!null && (!blob || blob->length < 0 || (blob->length > 0 && !blob->data))) return QO_INVALID_PARAM_VALUE;
  h->mode = kLoWrite;
  h->data = null ? nullptr : blob->data;
  h->capacity = null ? 0 : size_t(blob->length);
  h->length = null ? SQL_NULL_DATA : SQLLEN(blob->length);
  int r = db_lo_open(h, w.use);
  // Close runs even after a failed open, and its own failure counts only when the open succeeded,
  // so the first error is reported.
  const int closed = db_lo_close(h);
  h->data = nullptr;
  h->capacity = 0;
  if (SQL_SUCCEEDED(r) && !SQL_SUCCEEDED(closed)) r = closed;
  if (!SQL_SUCCEEDED(r)) return writer_failure(s, h, r);
  MarkerValue m;
  m.c_type = SQL_C_BINARY;
  m.sql_type = kSqlInfxUdtFixed;
  m.column_size = h->pointer.size();
  if (h->pointer_ind == SQL_NULL_DATA) {
    m.indicator = SQL_NULL_DATA;
  } else {
    // Were the pointer buffer 72 bytes, an indicator of 40 would send 40, while 0 or 100 would
    // send all 72.
    const size_t n = h->pointer_ind > 0 && size_t(h->pointer_ind) < h->pointer.size() ? size_t(h->pointer_ind)
                                                                                       : h->pointer.size();
    m.bytes.assign(h->pointer.begin(), h->pointer.begin() + long(n));
    m.indicator = SQLLEN(n);
  }
  *out = std::move(m);
  return 0;
}

}  // namespace vyr::informix
