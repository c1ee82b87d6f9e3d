/*
 * Translates between DB2's SQL types, the CLI's C buffer types and the client's own column types.
 * db_describe_column first reduces the SQL type to a C type through db_map_sql_to_c_type, then
 * picks client type, size and fetch buffer from it, going back to the SQL type where one C type
 * covers several client types. db_column_buffer_layout starts from the client type and gives just
 * the buffer. The two can differ for one client type: a described XML column gets a binary buffer
 * of 60000, the layout of client type XML a 4-byte long.
 */
#include "catalog/db2_describe_types.h"

#include <sql.h>
#include <sqlext.h>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

// DB2's own SQL types beyond ODBC's.
constexpr int32_t kSqlGraphic = -95;
constexpr int32_t kSqlVargraphic = -96;
constexpr int32_t kSqlLongVargraphic = -97;
constexpr int32_t kSqlBlob = -98;
constexpr int32_t kSqlClob = -99;
constexpr int32_t kSqlDbclob = -350;
constexpr int32_t kSqlXml = -370;
constexpr int32_t kSqlDatalink = -400;

// Client column types.
constexpr int32_t kSmallInt = 1, kInteger = 2, kFloat = 3, kDouble = 4, kString = 5, kBlob = 6, kDate = 7,
                  kShape = 8, kRaster = 9, kXml = 10, kInt64 = 11, kUuid = 12, kClob = 13, kNString = 14,
                  kUnsupported = 99;

}  // namespace

int16_t db_map_sql_to_c_type(int32_t sql_type) {
  switch (sql_type) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case kSqlClob: case kSqlDatalink:
      return SQL_C_CHAR;
    // SQL_C_FLOAT stands for the whole group here; db_describe_column chooses the buffer really
    // bound by precision and scale.
    case SQL_NUMERIC: case SQL_DECIMAL: case SQL_REAL:
      return SQL_C_FLOAT;
    case SQL_INTEGER:
      return SQL_C_LONG;
    case SQL_SMALLINT:
      return SQL_C_SHORT;
    case SQL_FLOAT: case SQL_DOUBLE:
      return SQL_C_DOUBLE;
    case SQL_DATE: case SQL_TYPE_DATE:
      return SQL_C_DATE;
    case SQL_TIME: case SQL_TYPE_TIME:
      return SQL_C_TIME;
    case SQL_TIMESTAMP: case SQL_TYPE_TIMESTAMP:
      return SQL_C_TIMESTAMP;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: case kSqlBlob: case kSqlXml:
      return SQL_C_BINARY;
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR: case kSqlGraphic: case kSqlVargraphic:
    case kSqlLongVargraphic: case kSqlDbclob:
      return SQL_C_WCHAR;
    case SQL_BIT:
      return SQL_C_BIT;
    case SQL_TINYINT:
      return SQL_C_TINYINT;
    case SQL_BIGINT:
      return SQL_C_SBIGINT;
    default:
      return 0;
  }
}

Db2DescribedColumn db_describe_column(std::u16string_view name, int32_t sql_type, int32_t size, int16_t digits,
                                      bool nullable, bool int64_types) {
  Db2DescribedColumn c{};
  vyr::core::wcopy(c.def.name, DB_COLUMN_NAME_LEN, name);
  c.def.nullable = nullable ? 1 : 0;
  c.def.rowid_kind = 3;
  auto set = [&c](int32_t type, int32_t s, int32_t d, int32_t length, int16_t buffer) {
    c.def.type = type;
    c.def.size = s;
    c.def.decimal_digits = d;
    c.buffer_length = length;
    c.buffer_type = buffer;
  };
  // Without INT64TYPES a 64-bit integer is presented as a double, yet its fetch buffer stays
  // SQL_C_SBIGINT, so client type and buffer type can differ.
  const int32_t wide_integer = int64_types ? kInt64 : kDouble;
  switch (db_map_sql_to_c_type(sql_type)) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
      if (sql_type == kSqlClob)
        set(kClob, size, 0, kLongValueBuffer, SQL_C_WCHAR);
      else
        set(kString, size, 0, size + 1, SQL_C_WCHAR);
      break;
    case SQL_C_LONG:
      set(kInteger, size, 0, 4, SQL_C_LONG);
      break;
    case SQL_C_SHORT:
      set(kSmallInt, size, 0, 2, SQL_C_SHORT);
      break;
    case SQL_C_FLOAT:
      // The order of the tests matters, as each integer limit is a digit count that fits its
      // width: 4 digits in 2 bytes, 9 in 4, 18 in 8. DECIMAL(9,0) becomes a 4-byte integer,
      // DECIMAL(10,0) a 64-bit one, DECIMAL(19,0) a double. With a positive scale, DECIMAL(6,2) is
      // a float and DECIMAL(7,2) a double.
      if (digits < 0)
        set(kDouble, size, digits, 8, SQL_C_DOUBLE);
      else if (digits == 0 && size <= 4)
        set(kSmallInt, size, 0, 2, SQL_C_SHORT);
      else if (digits == 0 && size <= 9)
        set(kInteger, size, 0, 4, SQL_C_LONG);
      else if (digits == 0 && size <= 18)
        set(wide_integer, size, 0, 8, SQL_C_SBIGINT);
      else if (digits == 0)
        set(kDouble, size, 0, 8, SQL_C_DOUBLE);
      else if (size < 7)
        set(kFloat, size, digits, 4, SQL_C_FLOAT);
      else
        set(kDouble, size, digits, 8, SQL_C_DOUBLE);
      break;
    case SQL_C_DOUBLE:
      set(kDouble, size, digits, 8, SQL_C_DOUBLE);
      break;
    case SQL_C_DATE:
      set(kDate, 0, 0, 6, SQL_C_DATE);
      break;
    case SQL_C_TIME:
      set(kDate, 0, 0, 6, SQL_C_TIME);
      break;
    case SQL_C_TIMESTAMP:
      set(kDate, 0, 0, 16, SQL_C_TIMESTAMP);
      break;
    case SQL_C_SBIGINT:
      set(wide_integer, size, 0, 8, SQL_C_SBIGINT);
      break;
    case SQL_C_BINARY:
      if (sql_type == kSqlXml)
        set(kXml, kLongValueBuffer, 0, kLongValueBuffer, SQL_C_BINARY);
      else
        set(kBlob, size, 0, kLongValueBuffer, SQL_C_BINARY);
      break;
    // SQL_BIT and SQL_TINYINT end here along with unmapped types, since no case above takes their
    // C types.
    default:
      set(kUnsupported, 0, 0, 0, 0);
      break;
  }
  return c;
}

// Both outputs are written for a known type and left untouched when the type is refused. size
// matters for the two string types alone, with one more place for the terminator.
int db_column_buffer_layout(int32_t client_type, int32_t size, int32_t* buffer_length, int16_t* buffer_type) {
  switch (client_type) {
    case kSmallInt:
      *buffer_length = 2, *buffer_type = SQL_C_SHORT;
      return 0;
    case kInteger: case kRaster: case kXml:
      *buffer_length = 4, *buffer_type = SQL_C_LONG;
      return 0;
    case kFloat:
      *buffer_length = 4, *buffer_type = SQL_C_FLOAT;
      return 0;
    case kDouble:
      *buffer_length = 8, *buffer_type = SQL_C_DOUBLE;
      return 0;
    case kString: case kNString:
      *buffer_length = size + 1, *buffer_type = SQL_C_WCHAR;
      return 0;
    case kBlob:
      *buffer_length = kLongValueBuffer, *buffer_type = SQL_C_BINARY;
      return 0;
    // Fetched as a full timestamp, whereas db_describe_column binds DATE and TIME columns to their
    // own 6-byte structures.
    case kDate:
      *buffer_length = 16, *buffer_type = SQL_C_TIMESTAMP;
      return 0;
    case kShape:
      *buffer_length = 4, *buffer_type = SQL_C_BINARY;
      return 0;
    case kInt64:
      *buffer_length = 8, *buffer_type = SQL_C_SBIGINT;
      return 0;
    case kUuid:
      *buffer_length = 39, *buffer_type = SQL_C_WCHAR;
      return 0;
    case kClob:
      *buffer_length = kLongValueBuffer, *buffer_type = SQL_C_WCHAR;
      return 0;
    default:
      return QO_INVALID_COLUMN_TYPE;
  }
}

}  // namespace vyr::db2
