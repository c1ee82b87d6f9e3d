// The driver's description of a result column as the client's definition and the
// buffer its rows are fetched into, as one table.
#include <string>

#include <gtest/gtest.h>

#include "catalog/ifx_describe.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::informix;

TEST(InformixDescribe, EachDescriptionTakesItsClientTypeAndBuffer) {
  // The fields from sql_type to int64_types are what the driver and the configuration say. Those
  // from type to def_digits are the expected client definition, and length and buffer the expected
  // fetch buffer.
  struct Case {
    const char* what;
    int16_t sql_type;
    uint64_t size;
    int16_t digits;
    bool int64_types;
    int32_t type, def_size, def_digits, length;
    int16_t buffer;
  };
  // Whole decimals go by their digits: 4 fit a SMALLINT, 9 an INTEGER, 16 an INT64 if the setting
  // allows it, and 19 become a DOUBLE even then. With a scale, DECIMAL(6,2) is a FLOAT and
  // DECIMAL(12,3) a DOUBLE. A BIGINT with the setting off is a DOUBLE to the client but is still
  // fetched as SQL_C_SBIGINT, so the definition and the buffer can differ in type.
  const Case cases[] = {
      {"VARCHAR(40)", SQL_VARCHAR, 40, 0, true, DB_CT_STRING, 40, 0, 41, SQL_C_WCHAR},
      {"VARCHAR(2048) is read as bytes", SQL_VARCHAR, 2048, 0, true, DB_CT_STRING, 2048, 0, 2049, SQL_C_BINARY},
      {"CHAR(2048) is read as wide text", SQL_CHAR, 2048, 0, true, DB_CT_STRING, 2048, 0, 2049, SQL_C_WCHAR},
      {"INTEGER", SQL_INTEGER, 10, 0, true, DB_CT_INTEGER, 10, 0, 4, SQL_C_LONG},
      {"SMALLINT", SQL_SMALLINT, 5, 0, true, DB_CT_SMALLINT, 5, 0, 2, SQL_C_SHORT},
      {"DECIMAL(4,0)", SQL_DECIMAL, 4, 0, true, DB_CT_SMALLINT, 4, 0, 2, SQL_C_SHORT},
      {"DECIMAL(9,0)", SQL_DECIMAL, 9, 0, true, DB_CT_INTEGER, 9, 0, 4, SQL_C_LONG},
      {"DECIMAL(16,0), 64-bit integers on", SQL_DECIMAL, 16, 0, true, DB_CT_INT64, 16, 0, 8, SQL_C_SBIGINT},
      {"DECIMAL(16,0), 64-bit integers off", SQL_DECIMAL, 16, 0, false, DB_CT_DOUBLE, 16, 0, 8, SQL_C_DOUBLE},
      {"DECIMAL(19,0)", SQL_DECIMAL, 19, 0, true, DB_CT_DOUBLE, 19, 0, 8, SQL_C_DOUBLE},
      {"DECIMAL(6,2)", SQL_DECIMAL, 6, 2, true, DB_CT_FLOAT, 6, 2, 4, SQL_C_FLOAT},
      {"DECIMAL(12,3)", SQL_DECIMAL, 12, 3, true, DB_CT_DOUBLE, 12, 3, 8, SQL_C_DOUBLE},
      {"REAL", SQL_REAL, 7, 0, true, DB_CT_FLOAT, 7, 0, 4, SQL_C_FLOAT},
      {"FLOAT", SQL_DOUBLE, 15, 0, true, DB_CT_DOUBLE, 15, 0, 8, SQL_C_DOUBLE},
      {"DATETIME YEAR TO FRACTION", SQL_TYPE_TIMESTAMP, 23, 3, true, DB_CT_DATE, 0, 0, 16, SQL_C_TIMESTAMP},
      {"BIGINT, 64-bit integers off", kSqlInfxBigint, 19, 0, false, DB_CT_DOUBLE, 19, 0, 8, SQL_C_SBIGINT},
      {"Informix's CLOB", kSqlInfxClob, 2147483647, 0, true, DB_CT_CLOB, 2147483647, 0, 60000, SQL_C_BINARY},
      {"BYTE", SQL_LONGVARBINARY, 2147483647, 0, true, DB_CT_BLOB, 2147483647, 0, 60000, SQL_C_BINARY},
      {"a type the engine does not read", SQL_GUID, 36, 0, true, DB_CT_OTHER, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    DB_COLUMN_DEF def{};
    FetchBuffer buffer;
    // A large object keeps its reported size in the definition while its buffer stops at 60000
    // bytes. A timestamp loses both size and digits, 23 and 3 becoming 0 and 0, and takes the 16
    // bytes of ODBC's timestamp structure.
    db_describe_column(u"c1", c.sql_type, c.size, c.digits, true, c.int64_types, &def, &buffer);
    EXPECT_EQ(def.type, c.type) << c.what;
    EXPECT_EQ(def.size, c.def_size) << c.what;
    EXPECT_EQ(def.decimal_digits, c.def_digits) << c.what;
    EXPECT_EQ(buffer.length, c.length) << c.what;
    EXPECT_EQ(buffer.type, c.buffer) << c.what;
    EXPECT_EQ(def.nullable, 1) << c.what;
    EXPECT_EQ(vyr::core::wstr(def.name), u"c1");
  }
}

TEST(InformixDescribe, ANumberWithoutAScaleTellsOnlyItsDigits) {
  DB_COLUMN_DEF def{};
  FetchBuffer buffer;
  // A scale of -1 means the driver gave none. It is passed on as the digits, and neither a type
  // nor a buffer length is chosen, so a caller must not bind from this result.
  db_describe_column(u"n", SQL_DECIMAL, 16, -1, false, true, &def, &buffer);
  EXPECT_EQ(def.decimal_digits, -1);
  EXPECT_EQ(def.type, 0);
  EXPECT_EQ(buffer.length, 0);
  EXPECT_EQ(def.nullable, 0);
}

TEST(InformixDescribe, CountsNamelessDecimalIsAnInteger) {
  EXPECT_EQ(db_nameless_column_type(SQL_DECIMAL, 15, 0), SQL_INTEGER);
  // One digit more, or any scale as in DECIMAL(15,2), and the type comes back unchanged.
  EXPECT_EQ(db_nameless_column_type(SQL_DECIMAL, 16, 0), SQL_DECIMAL);
  EXPECT_EQ(db_nameless_column_type(SQL_DECIMAL, 15, 2), SQL_DECIMAL);
  DB_COLUMN_DEF def{};
  FetchBuffer buffer;
  // The type is mapped before the column is described, so describing sees SQL_INTEGER with 15
  // digits and picks the 4-byte buffer by type, not by digits.
  db_describe_column(u"", db_nameless_column_type(SQL_DECIMAL, 15, 0), 15, 0, false, true, &def, &buffer);
  EXPECT_EQ(def.type, DB_CT_INTEGER);
  EXPECT_EQ(buffer.type, SQL_C_LONG);
}

TEST(InformixDescribe, EachClientTypeBindsItsBuffer) {
  struct Case {
    int32_t type;
    int32_t size;
    int rc;
    int32_t length;
    int16_t buffer;
  };
  // Here the buffer follows from the client's type and size without a driver. Text types add one
  // for the terminator (UUID: 38 gives 39), whereas a CLOB gets 60000 bytes even with size 0.
  const Case cases[] = {
      {DB_CT_SMALLINT, 5, 0, 2, SQL_C_SHORT},     {DB_CT_XML, 10, 0, 4, SQL_C_LONG},
      {DB_CT_STRING, 40, 0, 41, SQL_C_WCHAR},     {DB_CT_CLOB, 0, 0, 60000, SQL_C_BINARY},
      {DB_CT_UUID, 38, 0, 39, SQL_C_WCHAR},       {DB_CT_INT64, 19, 0, 8, SQL_C_SBIGINT},
      {DB_CT_NCLOB, 0, QO_INVALID_COLUMN_TYPE, 0, 0},
  };
  for (const Case& c : cases) {
    DB_COLUMN_DEF def{};
    def.type = c.type;
    def.size = c.size;
    FetchBuffer buffer;
    // A type that cannot be bound, NCLOB here, returns an error and leaves the buffer's length and
    // type at zero.
    EXPECT_EQ(db_column_get_bind_type(def, &buffer), c.rc) << c.type;
    EXPECT_EQ(buffer.length, c.length) << c.type;
    EXPECT_EQ(buffer.type, c.buffer) << c.type;
  }
}

TEST(InformixDescribe, ShapePseudoColumnsDescribeByTheirFunction) {
  struct Case {
    const char16_t* text;
    int32_t type, size, nullable, length;
    int16_t buffer;
  };
  // The function is found whatever its case, and the definition's name is the whole text as
  // written, argument included. Annotation text is bound as narrow SQL_C_CHAR with a length equal
  // to its size, 256, without the extra character the wide strings get.
  const Case cases[] = {
      {u"QO_Zmax(shape)", DB_CT_DOUBLE, 19, 1, 8, SQL_C_DOUBLE},
      {u"qo_anno_text(x)", DB_CT_STRING, 256, 1, 256, SQL_C_CHAR},
      {u"ST_NumPoints(shape)", DB_CT_INTEGER, 10, 0, 4, SQL_C_LONG},
  };
  for (const Case& c : cases) {
    DB_COLUMN_DEF def{};
    FetchBuffer buffer;
    ASSERT_EQ(db_describe_shape_attr(c.text, &def, &buffer), 0);
    EXPECT_EQ(vyr::core::wstr(def.name), c.text);
    EXPECT_EQ(def.type, c.type);
    EXPECT_EQ(def.size, c.size);
    EXPECT_EQ(def.nullable, c.nullable);
    // Kind 3 marks a column that is not a row-id.
    EXPECT_EQ(def.rowid_kind, 3);
    EXPECT_EQ(buffer.length, c.length);
    EXPECT_EQ(buffer.type, c.buffer);
  }
  DB_COLUMN_DEF def{};
  FetchBuffer buffer;
  EXPECT_EQ(db_describe_shape_attr(u"QO_X(shape)", &def, &buffer), QO_FAILURE);
  // Characters after a known function name do not prevent a match, so the longer QO_Xminimum is
  // still found, at index 2, while QO_X above matches nothing.
  EXPECT_EQ(db_shape_attr_index(u"QO_Xminimum"), 2) << "only the function name's length is compared";
}

}  // namespace
