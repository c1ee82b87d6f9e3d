/*
 * Translates the column types an ODBC driver reports into the library's column types, and picks
 * the buffer length and C type for fetching them. light_map_dbms_to_vyr_type first reduces the SQL
 * type to a family with light_map_sql_to_c_type, then refines it by size, digits and the exact SQL
 * type. The C type it hands back can therefore differ from the family.
 */
#include "vyr/light/odbc/light_types.h"

#include <cstdint>
#include <cstring>

#include "vyr/core/wstring.h"

namespace {

// Fills the two results together, the column definition and the fetch binding, so that a case
// cannot set one and forget the other.
void set(DB_COLUMN_DEF* out, int32_t type, SQLULEN size, int16_t digits, int32_t* length, int32_t buffer,
         int16_t* c_type, int16_t bound_as) {
  out->type = type;
  out->size = static_cast<int32_t>(size);
  out->decimal_digits = digits;
  *length = buffer;
  *c_type = bound_as;
}

}  // namespace

int light_map_sql_to_c_type(int16_t sql_type, int16_t* c_type) {
  switch (sql_type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR: *c_type = SQL_C_CHAR; break;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: *c_type = SQL_C_WCHAR; break;
    case SQL_NUMERIC:
    case SQL_DECIMAL: *c_type = SQL_C_NUMERIC; break;
    case SQL_INTEGER: *c_type = SQL_C_LONG; break;
    case SQL_SMALLINT: *c_type = SQL_C_SHORT; break;
    case SQL_TINYINT: *c_type = SQL_C_TINYINT; break;
    case SQL_BIGINT: *c_type = SQL_C_SBIGINT; break;
    case SQL_REAL: *c_type = SQL_C_FLOAT; break;
    case SQL_FLOAT:
    case SQL_DOUBLE: *c_type = SQL_C_DOUBLE; break;
    case SQL_DATE:
    case SQL_TYPE_DATE: *c_type = SQL_C_DATE; break;
    case SQL_TIME:
    case SQL_TYPE_TIME: *c_type = SQL_C_TIME; break;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: *c_type = SQL_C_TIMESTAMP; break;
    case SQL_LONGVARBINARY: *c_type = SQL_C_BINARY; break;
    // Unlisted SQL types are not an error: they give 0, which light_map_dbms_to_vyr_type turns
    // into DB_CT_OTHER with a zero-length buffer.
    default: *c_type = 0; break;
  }
  return 0;
}

int light_map_dbms_to_vyr_type(bool int64_types, const VYRWCHAR* name, int16_t sql_type, SQLULEN char_size,
                               SQLULEN size, int16_t digits, int16_t nullable, DB_COLUMN_DEF* out,
                               int32_t* buffer_length, int16_t* c_type) {
  std::memset(out->name, 0, sizeof out->name);
  // The append needs the zeroed buffer above; a null name leaves the column name empty.
  if (name) MUB_wstrncat(out->name, name, DB_COLUMN_NAME_LEN - 1);
  // A driver that cannot tell whether nulls are allowed counts as allowing them; only SQL_NO_NULLS
  // gives 0.
  out->nullable = nullable != SQL_NO_NULLS ? 1 : 0;
  out->decimal_digits = 0;
  int16_t mapped = 0;
  light_map_sql_to_c_type(sql_type, &mapped);
  // A character column's buffer holds its size and a terminator: a size the driver
  // reports near 2^31 must not overflow it.
  const int32_t text_buffer = char_size >= SQLULEN(INT32_MAX) ? INT32_MAX : int32_t(char_size) + 1;
  // Without 64-bit integer support, wide integers are reported as DB_CT_DOUBLE. The cases below
  // still bind them as 8-byte SQL_C_SBIGINT, so whoever reads the buffer must go by the C type.
  const int32_t wide_int = int64_types ? DB_CT_INT64 : DB_CT_DOUBLE;
  switch (mapped) {
    case SQL_C_CHAR:
      // Narrow text is fetched as wide characters too. Long text gets a piece-sized buffer instead
      // of one based on its reported size.
      if (sql_type == SQL_LONGVARCHAR)
        set(out, DB_CT_CLOB, char_size, 0, buffer_length, LIGHT_LONG_PIECE, c_type, SQL_C_WCHAR);
      else
        set(out, DB_CT_STRING, char_size, 0, buffer_length, text_buffer, c_type, SQL_C_WCHAR);
      break;
    case SQL_C_WCHAR:
      if (sql_type == SQL_WLONGVARCHAR)
        set(out, DB_CT_NCLOB, char_size, 0, buffer_length, LIGHT_LONG_PIECE, c_type, SQL_C_WCHAR);
      else
        set(out, DB_CT_NSTRING, char_size, 0, buffer_length, text_buffer, c_type, SQL_C_WCHAR);
      break;
    case SQL_C_SHORT:
    case SQL_C_TINYINT: set(out, DB_CT_SMALLINT, size, 0, buffer_length, 2, c_type, SQL_C_SHORT); break;
    case SQL_C_LONG: set(out, DB_CT_INTEGER, size, 0, buffer_length, 4, c_type, SQL_C_LONG); break;
    case SQL_C_SBIGINT: set(out, wide_int, size, 0, buffer_length, 8, c_type, SQL_C_SBIGINT); break;
    case SQL_C_NUMERIC:
      // The limits are the decimal digits that fit: 9999 in 16 bits, nine digits in 32 and
      // eighteen in 64. NUMERIC(5,0) thus becomes an integer, NUMERIC(8,2) a float and
      // NUMERIC(20,0) a double.
      if (digits == 0 && size <= 4)
        set(out, DB_CT_SMALLINT, size, 0, buffer_length, 2, c_type, SQL_C_SHORT);
      else if (digits == 0 && size <= 9)
        set(out, DB_CT_INTEGER, size, 0, buffer_length, 4, c_type, SQL_C_LONG);
      else if (digits == 0 && size <= 18)
        set(out, wide_int, size, 0, buffer_length, 8, c_type, SQL_C_SBIGINT);
      else if (size <= 9)
        set(out, DB_CT_FLOAT, size, digits, buffer_length, 4, c_type, SQL_C_FLOAT);
      else
        set(out, DB_CT_DOUBLE, size, digits, buffer_length, 8, c_type, SQL_C_DOUBLE);
      break;
    case SQL_C_FLOAT: set(out, DB_CT_FLOAT, size, digits, buffer_length, 4, c_type, SQL_C_FLOAT); break;
    case SQL_C_DOUBLE:
      if (size <= 6)
        set(out, DB_CT_FLOAT, size, digits, buffer_length, 4, c_type, SQL_C_FLOAT);
      else
        set(out, DB_CT_DOUBLE, size, digits, buffer_length, 8, c_type, SQL_C_DOUBLE);
      break;
    // Dates, times and timestamps all become DB_CT_DATE; the C type alone tells them apart. The
    // lengths 6, 6 and 16 are the sizes of the ODBC structures.
    case SQL_C_DATE: set(out, DB_CT_DATE, 0, 0, buffer_length, 6, c_type, SQL_C_DATE); break;
    case SQL_C_TIME: set(out, DB_CT_DATE, 0, 0, buffer_length, 6, c_type, SQL_C_TIME); break;
    case SQL_C_TIMESTAMP: set(out, DB_CT_DATE, 0, 0, buffer_length, 16, c_type, SQL_C_TIMESTAMP); break;
    case SQL_C_BINARY: set(out, DB_CT_BLOB, size, 0, buffer_length, LIGHT_LONG_PIECE, c_type, SQL_C_BINARY); break;
    default: set(out, DB_CT_OTHER, 0, 0, buffer_length, 0, c_type, 0); break;
  }
  return 0;
}
