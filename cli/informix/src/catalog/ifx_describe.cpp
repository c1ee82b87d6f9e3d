/*
 * Turns what the driver tells of a result column into the client's column definition and the
 * buffer its rows are fetched with. A described column takes two steps: its SQL type is first
 * reduced to a client buffer type, then precision, scale and the 64-bit setting choose the final
 * definition and buffer. Binding goes the other way, from a client type to a buffer. The shape
 * pseudo-columns skip the driver's description and are answered from one constant table, whose
 * order is also their public index. Nothing here calls the driver or keeps state between calls.
 */
#include "catalog/ifx_describe.h"

#include <array>
#include <iterator>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

constexpr uint64_t kBinaryTextSize = 2048;  // a text of this size that is not CHAR is read as bytes
// A fixed length for long values, whatever size the column reports.
constexpr int32_t kLongValueBuffer = 60000;

// Fills the definition and the buffer together so that they cannot drift apart. Name, nullability
// and row-id kind are left to the caller.
void set(DB_COLUMN_DEF* def, FetchBuffer* buffer, int32_t type, int32_t size, int32_t digits, int32_t length,
         int16_t fetch) {
  def->type = type;
  def->size = size;
  def->decimal_digits = digits;
  buffer->length = length;
  buffer->type = fetch;
}

// An entry's position is the index callers see, so the order must stay. Lookup takes the first
// entry whose name begins the text; a new name that extends an existing one would therefore never
// be reached if placed after it.
struct ShapeAttr {
  const char16_t* function;
  int32_t type;
  int32_t size;
  bool nullable;
};
constexpr ShapeAttr kShapeAttrs[] = {
    {u"ST_NumPoints", DB_CT_INTEGER, 10, false}, {u"QO_VyrEntity", DB_CT_INTEGER, 10, false},
    {u"QO_Xmin", DB_CT_DOUBLE, 19, false},       {u"QO_Xmax", DB_CT_DOUBLE, 19, false},
    {u"QO_Ymin", DB_CT_DOUBLE, 19, false},       {u"QO_Ymax", DB_CT_DOUBLE, 19, false},
    {u"QO_Zmin", DB_CT_DOUBLE, 19, true},        {u"QO_Zmax", DB_CT_DOUBLE, 19, true},
    {u"QO_Mmin", DB_CT_DOUBLE, 19, true},        {u"QO_Mmax", DB_CT_DOUBLE, 19, true},
    {u"QO_Area", DB_CT_DOUBLE, 19, true},        {u"QO_Length", DB_CT_DOUBLE, 19, true},
    {u"QO_Anno_Text", DB_CT_STRING, 256, true},
};

bool begins_nocase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && vyr::core::wequal_nocase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// The buffer depends on the client type alone, except for strings, which need one more place for
// the terminator: size 32 binds with length 33. Dates bind as a full timestamp here, while
// db_describe_column keeps separate date and time buffers. For an unknown type the buffer is left
// untouched.
int db_column_get_bind_type(const DB_COLUMN_DEF& def, FetchBuffer* buffer) {
  switch (def.type) {
    case DB_CT_SMALLINT: *buffer = {2, SQL_C_SHORT}; return 0;
    case DB_CT_INTEGER:
    case DB_CT_RASTER:
    case DB_CT_XML: *buffer = {4, SQL_C_LONG}; return 0;
    case DB_CT_FLOAT: *buffer = {4, SQL_C_FLOAT}; return 0;
    case DB_CT_DOUBLE: *buffer = {8, SQL_C_DOUBLE}; return 0;
    case DB_CT_STRING:
    case DB_CT_NSTRING: *buffer = {def.size + 1, SQL_C_WCHAR}; return 0;
    case DB_CT_BLOB:
    case DB_CT_CLOB: *buffer = {kLongValueBuffer, SQL_C_BINARY}; return 0;
    case DB_CT_DATE: *buffer = {16, SQL_C_TIMESTAMP}; return 0;
    case DB_CT_SHAPE: *buffer = {4, SQL_C_BINARY}; return 0;
    case DB_CT_INT64: *buffer = {8, SQL_C_SBIGINT}; return 0;
    case DB_CT_UUID: *buffer = {39, SQL_C_WCHAR}; return 0;
    default: return QO_INVALID_COLUMN_TYPE;
  }
}

int db_shape_attr_index(std::u16string_view text) {
  for (size_t i = 0; i < std::size(kShapeAttrs); ++i)
    if (begins_nocase(text, kShapeAttrs[i].function)) return static_cast<int>(i);
  return -1;
}

// The column is named after the whole expression, not just the function. A text that matches no
// function leaves both outputs as they were.
int db_describe_shape_attr(std::u16string_view text, DB_COLUMN_DEF* def, FetchBuffer* buffer) {
  const int i = db_shape_attr_index(text);
  if (i < 0) return QO_FAILURE;
  const ShapeAttr& a = kShapeAttrs[i];
  vyr::core::wcopy(def->name, DB_COLUMN_NAME_LEN, text);
  def->type = a.type;
  def->size = a.size;
  def->decimal_digits = 0;
  def->nullable = a.nullable ? 1 : 0;
  def->rowid_kind = 3;
  if (a.type == DB_CT_INTEGER)
    *buffer = {4, SQL_C_LONG};
  else if (a.type == DB_CT_DOUBLE)
    *buffer = {8, SQL_C_DOUBLE};
  else
    *buffer = {256, SQL_C_CHAR};
  return 0;
}

int16_t db_sql_type_to_fetch_type(int16_t sql_type) {
  switch (sql_type) {
    case SQL_CHAR:
    case SQL_VARCHAR: return SQL_C_CHAR;
    // Exact numbers and REAL share SQL_C_FLOAT as a first answer only; db_describe_column then
    // picks the real width from precision and scale.
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_INTEGER: return SQL_C_LONG;
    case SQL_SMALLINT: return SQL_C_SHORT;
    case SQL_FLOAT:
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_DATE:
    case SQL_TYPE_DATE: return SQL_C_DATE;
    case SQL_TIME:
    case SQL_TYPE_TIME: return SQL_C_TIME;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: return SQL_C_TIMESTAMP;
    case SQL_BIGINT:
    case kSqlInfxBigint: return SQL_C_SBIGINT;
    case SQL_LONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
    case -100:
    case kSqlInfxUdtVarying:
    case -102:
    case kSqlInfxClob:
    case -104: return SQL_C_BINARY;
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TINYINT: return SQL_C_TINYINT;
    default: return 0;
  }
}

void db_describe_column(std::u16string_view name, int16_t sql_type, uint64_t size, int16_t digits, bool nullable,
                        bool int64_types, DB_COLUMN_DEF* def, FetchBuffer* buffer) {
  vyr::core::wcopy(def->name, DB_COLUMN_NAME_LEN, name);
  def->nullable = nullable ? 1 : 0;
  const int32_t n = static_cast<int32_t>(size);
  switch (db_sql_type_to_fetch_type(sql_type)) {
    // A VARCHAR of size 2048 is still defined as a string but gets a binary buffer, which makes
    // db_describe_select ask the driver for its type name. A CHAR of that size stays text.
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
      set(def, buffer, DB_CT_STRING, n, 0, n + 1,
          size == kBinaryTextSize && sql_type != SQL_CHAR ? SQL_C_BINARY : SQL_C_WCHAR);
      return;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG: set(def, buffer, DB_CT_INTEGER, n, 0, 4, SQL_C_LONG); return;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT: set(def, buffer, DB_CT_SMALLINT, n, 0, 2, SQL_C_SHORT); return;
    case SQL_C_FLOAT:
      if (digits < 0) {
        // No scale to read the number by: only the digits are told.
        def->decimal_digits = digits;
        // The type, size and buffer stay as the caller passed them; a default FetchBuffer thus
        // keeps type 0, a column that is not read.
        return;
      }
      // The tests run from narrow to wide and each relies on the ones before it. DECIMAL(4,0)
      // reaches 9999 and fits 16 bits, DECIMAL(9,0) fits 32 bits, DECIMAL(6,2) ends as a float and
      // DECIMAL(8,2) as a double.
      if (digits == 0 && size <= 4) return set(def, buffer, DB_CT_SMALLINT, n, 0, 2, SQL_C_SHORT);
      if (digits == 0 && sql_type != SQL_REAL && size <= 9) return set(def, buffer, DB_CT_INTEGER, n, 0, 4, SQL_C_LONG);
      if (digits == 0 && sql_type != SQL_REAL && size <= 18)
        return set(def, buffer, int64_types ? DB_CT_INT64 : DB_CT_DOUBLE, n, 0, 8,
                   int64_types ? SQL_C_SBIGINT : SQL_C_DOUBLE);
      // Must come before the size test below, which would turn a plain REAL of 7 digits into a
      // double.
      if (digits == 0 && sql_type == SQL_REAL && size == 7) return set(def, buffer, DB_CT_FLOAT, 7, 0, 4, SQL_C_FLOAT);
      if (size > 6) return set(def, buffer, DB_CT_DOUBLE, n, digits, 8, SQL_C_DOUBLE);
      return set(def, buffer, DB_CT_FLOAT, n, digits, 4, SQL_C_FLOAT);
    case SQL_C_DOUBLE: set(def, buffer, DB_CT_DOUBLE, n, digits, 8, SQL_C_DOUBLE); return;
    case SQL_C_DATE: set(def, buffer, DB_CT_DATE, 0, 0, 6, SQL_C_DATE); return;
    case SQL_C_TIME: set(def, buffer, DB_CT_DATE, 0, 0, 6, SQL_C_TIME); return;
    case SQL_C_TIMESTAMP: set(def, buffer, DB_CT_DATE, 0, 0, 16, SQL_C_TIMESTAMP); return;
    // Fetched as a 64-bit integer either way; the setting changes only the type told to the
    // client, unlike the decimal case above, where the buffer changes too.
    case SQL_C_SBIGINT:
      set(def, buffer, int64_types ? DB_CT_INT64 : DB_CT_DOUBLE, n, 0, 8, SQL_C_SBIGINT);
      return;
    // Only the driver's own CLOB type becomes a CLOB; the other types of this group,
    // SQL_LONGVARCHAR included, are told as BLOB.
    case SQL_C_BINARY:
      set(def, buffer, sql_type == kSqlInfxClob ? DB_CT_CLOB : DB_CT_BLOB, n, 0, kLongValueBuffer, SQL_C_BINARY);
      return;
    default: set(def, buffer, DB_CT_OTHER, 0, 0, 0, 0); return;
  }
}

// Has to run before db_describe_column, which would otherwise take 15 digits without decimals for
// a 64-bit integer or a double.
int16_t db_nameless_column_type(int16_t sql_type, uint64_t size, int16_t digits) {
  return sql_type == SQL_DECIMAL && digits == 0 && size == 15 ? SQL_INTEGER : sql_type;
}

// Built from the lookup table, so both share one order. The array has no null at its end.
const char16_t* const* db_shape_attr_functions() {
  static const auto names = [] {
    std::array<const char16_t*, std::size(kShapeAttrs)> a{};
    for (size_t i = 0; i < a.size(); ++i) a[i] = kShapeAttrs[i].function;
    return a;
  }();
  return names.data();
}

}  // namespace vyr::informix
