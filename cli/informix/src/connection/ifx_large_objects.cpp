#include "connection/ifx_large_objects.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "connection/ifx_errors.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_calls.h"
#include "vyr/odbc/cli_profile.h"

namespace vyr::informix {

namespace {

// The Informix driver's code of a fixed-size user-defined type: the storage descriptor,
// pointer and status buffers go as its bytes.
constexpr SQLSMALLINT kSqlInfxUdtFixed = -100;
// The column name goes as CHAR of this many bytes.
constexpr SQLULEN kColumnNameBytes = 258;

struct Marker {
  SQLSMALLINT direction;
  SQLSMALLINT c_type;
  SQLSMALLINT sql_type;
  SQLULEN size;
  SQLPOINTER buffer;
  SQLLEN capacity;
  SQLLEN* indicator;
};

Marker integer_in(int32_t* value) { return {SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, value, 0, nullptr}; }
Marker integer_out(int32_t* value, SQLLEN* ind) {
  return {SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, value, sizeof(int32_t), ind};
}
Marker bytes(SQLSMALLINT direction, std::vector<unsigned char>& buffer, SQLLEN* ind) {
  return {direction,           SQL_C_BINARY, kSqlInfxUdtFixed, SQLULEN(buffer.size()), buffer.data(),
          SQLLEN(buffer.size()), ind};
}

void read_failure(DB_LO_HANDLE* h, SQLSMALLINT type, SQLHANDLE handle) {
  h->error.clear();
  vyr::odbc::cli_read_error(type, handle, h->inst->primary, &raw_statement_rules(), &h->error);
}

// One routine call on a new statement of the primary connection, its markers bound in
// order; output values are in place once the call's results are passed.
SQLRETURN call(DB_LO_HANDLE* h, std::u16string_view sql, std::initializer_list<Marker> markers) {
  SQLRETURN r = h->statement.allocateOn(h->inst, h->inst->primary);
  if (!SQL_SUCCEEDED(r)) {
    read_failure(h, SQL_HANDLE_DBC, h->inst->primary);
    return r;
  }
  r = h->statement.prepareStatementText(sql);
  SQLUSMALLINT n = 0;
  for (const Marker& m : markers) {
    if (!SQL_SUCCEEDED(r)) break;
    // A value the driver cut when it wrote it back goes on as the buffer holds it.
    if (m.direction != SQL_PARAM_OUTPUT && m.c_type == SQL_C_BINARY && m.indicator && *m.indicator > m.capacity)
      *m.indicator = m.capacity;
    r = h->statement.bindParameterTo(++n, m.c_type, m.sql_type, m.size, 0, m.buffer, m.capacity, m.indicator,
                                     m.direction);
  }
  if (SQL_SUCCEEDED(r)) r = h->statement.executeBound();
  while (SQL_SUCCEEDED(r)) {
    const SQLRETURN more = h->statement.nextResult();
    if (more == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(more)) r = more;
  }
  if (!SQL_SUCCEEDED(r)) read_failure(h, SQL_HANDLE_STMT, h->statement.statement());
  return r;
}

// A buffer of the size the driver gives for the item.
SQLRETURN sized(DB_LO_HANDLE* h, SQLUSMALLINT item, std::vector<unsigned char>* buffer) {
  SQLINTEGER length = 0;
  const SQLRETURN r = vyr::odbc::cli_odbc_calls().get_info(h->inst->primary, item, &length, sizeof length, nullptr);
  if (!SQL_SUCCEEDED(r)) {
    read_failure(h, SQL_HANDLE_DBC, h->inst->primary);
    return r;
  }
  if (length < 0) length = 0;
  if (buffer->size() < size_t(length)) buffer->resize(size_t(length));
  return r;
}

// At least `bytes` bytes of data buffer, all cleared.
int cleared_data(DB_LO_HANDLE* h, size_t bytes) {
  if (h->capacity < bytes) {
    auto* grown = static_cast<unsigned char*>(std::realloc(h->data, bytes));
    if (!grown) return QO_OUT_OF_MEMORY;
    h->data = grown;
    h->capacity = bytes;
  }
  std::memset(h->data, 0, h->capacity);
  return 0;
}

int write_object(DB_LO_HANDLE* h) {
  // A NULL value makes no object: the column goes in as NULL.
  if (h->length == SQL_NULL_DATA || !h->data) {
    SQLRETURN r = sized(h, kInfoLoPointerLength, &h->pointer);
    if (!SQL_SUCCEEDED(r)) return r;
    h->pointer_ind = SQL_NULL_DATA;
    return 0;
  }
  h->pointer_ind = SQLLEN(h->pointer.size());
  SQLRETURN r = call(h, u"{call ifx_lo_create(?, ?, ?, ?)}",
                     {bytes(SQL_PARAM_INPUT, h->spec, &h->spec_ind), integer_in(&h->mode),
                      bytes(SQL_PARAM_INPUT_OUTPUT, h->pointer, &h->pointer_ind),
                      integer_out(&h->descriptor, &h->descriptor_ind)});
  if (!SQL_SUCCEEDED(r)) return r;
  h->open = true;
  SQLLEN sent = h->length;
  return call(h, u"{call ifx_lo_write(?, ?)}",
              {integer_in(&h->descriptor),
               Marker{SQL_PARAM_INPUT, SQL_C_BINARY, SQL_CHAR, SQLULEN(h->length), h->data, h->length, &sent}});
}

int read_object(DB_LO_HANDLE* h) {
  if (h->pointer_ind == SQL_NULL_DATA) {
    // Nothing to read: an empty, terminated value.
    if (int rc = cleared_data(h, 1)) return rc;
    h->size = 0;
    h->length = 0;
    return 0;
  }
  SQLRETURN r = call(h, u"{? = call  ifx_lo_open(?, ?)}",
                     {integer_out(&h->descriptor, &h->descriptor_ind), bytes(SQL_PARAM_INPUT, h->pointer, &h->pointer_ind),
                      integer_in(&h->mode)});
  if (!SQL_SUCCEEDED(r)) return r;
  h->open = true;
  if (!SQL_SUCCEEDED(r = sized(h, kInfoLoStatusLength, &h->status))) return r;
  h->status_ind = SQLLEN(h->status.size());
  r = call(h, u"{call ifx_lo_stat(?, ?)}",
           {integer_in(&h->descriptor), bytes(SQL_PARAM_INPUT_OUTPUT, h->status, &h->status_ind)});
  if (!SQL_SUCCEEDED(r)) return r;
  h->size = 0;
  r = call(h, u"{call ifx_lo_stat_size(?, ?)}",
           {bytes(SQL_PARAM_INPUT, h->status, &h->status_ind),
            Marker{SQL_PARAM_OUTPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, &h->size, sizeof(int64_t), &h->size_ind}});
  if (!SQL_SUCCEEDED(r)) return r;
  if (h->size < 0) h->size = 0;
  // Room for the object and its terminator, the old contents cleared.
  if (int rc = cleared_data(h, size_t(h->size) + 1)) return rc;
  h->length = 0;
  r = call(h, u"{call ifx_lo_read(?, ?)}",
           {integer_in(&h->descriptor), Marker{SQL_PARAM_OUTPUT, SQL_C_BINARY, SQL_CHAR, SQLULEN(h->size), h->data,
                                               SQLLEN(h->size), &h->length}});
  // What was read, never past the object's size.
  if (h->length < 0 || h->length > h->size) h->length = SQL_SUCCEEDED(r) && h->length > h->size ? SQLLEN(h->size) : 0;
  h->data[h->length] = 0;
  return r;
}

}  // namespace

DB_LO_HANDLE* db_lo_handle_new() { return new (std::nothrow) DB_LO_HANDLE{}; }

int db_lo_init(DB_INSTANCE* inst, DB_LO_HANDLE* h, int32_t use) {
  if (!inst || !h) return QO_INVALID_POINTER;
  h->inst = inst;
  try {
    SQLRETURN r = h->statement.allocateOn(inst, inst->primary);
    if (!SQL_SUCCEEDED(r)) {
      read_failure(h, SQL_HANDLE_DBC, inst->primary);
      return r;
    }
    if (use != kLoForInsert && use != kLoForUpdate) return r;
    if (!SQL_SUCCEEDED(r = sized(h, kInfoLoSpecLength, &h->spec))) return r;
    h->spec_ind = SQLLEN(h->spec.size());
    r = call(h, u"{call ifx_lo_def_create_spec(?)}", {bytes(SQL_PARAM_INPUT_OUTPUT, h->spec, &h->spec_ind)});
    if (!SQL_SUCCEEDED(r)) return r;
    // The name without its terminator, in a buffer of the size the routine takes.
    std::u16string name = h->column.substr(0, kColumnNameBytes / 2 - 1);
    SQLLEN name_bytes = SQLLEN(name.size() * 2);
    name.resize(kColumnNameBytes / 2);
    r = call(h, u"{call ifx_lo_col_info(?, ?)}",
             {Marker{SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_CHAR, kColumnNameBytes, name.data(), SQLLEN(kColumnNameBytes),
                     &name_bytes},
              bytes(SQL_PARAM_INPUT_OUTPUT, h->spec, &h->spec_ind)});
    if (!SQL_SUCCEEDED(r)) return r;
    return sized(h, kInfoLoPointerLength, &h->pointer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_lo_open(DB_LO_HANDLE* h, int32_t use) {
  if (!h || !h->inst) return QO_INVALID_POINTER;
  try {
    return use == kLoForInsert || use == kLoForUpdate ? write_object(h) : read_object(h);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_lo_close(DB_LO_HANDLE* h) {
  if (!h) return QO_INVALID_POINTER;
  if (!h->open) return 0;
  const SQLRETURN r = call(h, u"{call ifx_lo_close(?)}", {integer_in(&h->descriptor)});
  if (SQL_SUCCEEDED(r)) h->open = false;
  return r;
}

int db_lo_free(DB_LO_HANDLE* h, bool free_data) {
  if (!h) return 0;
  h->statement.close();
  if (free_data) std::free(h->data);
  delete h;
  return 0;
}

}  // namespace vyr::informix
