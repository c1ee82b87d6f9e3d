// DB2's description of a result column as the client's definition, fetch buffer and CLI
// buffer type, as one table of cases (SQL type, size, scale, INT64TYPES); and the buffer
// of a known client type.
#include <string>

#include <gtest/gtest.h>

#include "catalog/db2_describe_types.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using vyr::db2::db_describe_column;

// Rows fill these fields by position: after the name come the four inputs (sql_type, size, digits,
// int64_types), then the five expected outputs. In the DECIMAL(5,2) row, 3, 5, 2, false go in;
// client type 3, size 5, digits 2 and a four-byte buffer of CLI type 7 must come out.
struct DescribeCase {
  const char* name;
  int32_t sql_type, size;
  int16_t digits;
  bool int64_types;
  int32_t type, out_size, out_digits, buffer_length;
  int16_t buffer_type;
};

// With scale 0 the precision picks the integer width: 4 digits take 2 bytes, 9 take 4, 15 take 8,
// and 31 falls back to a double. INT64TYPES changes the client type (11 or 4), while the buffer
// stays 8 bytes of type -25. A VARCHAR of 40 needs 41 for its terminator, whereas a large object
// gets 60000 whatever its size.
TEST(Db2DescribeTypes, EachSqlTypeHasItsDefinitionAndBuffer) {
  const DescribeCase cases[] = {
      {"DECIMAL(15,0) with INT64TYPES", 3, 15, 0, true, 11, 15, 0, 8, -25},
      {"DECIMAL(15,0) without", 3, 15, 0, false, 4, 15, 0, 8, -25},
      {"DECIMAL(9,0)", 3, 9, 0, false, 2, 9, 0, 4, 4},
      {"DECIMAL(4,0)", 3, 4, 0, false, 1, 4, 0, 2, 5},
      {"DECIMAL(31,0)", 3, 31, 0, true, 4, 31, 0, 8, 8},
      {"DECIMAL(5,2)", 3, 5, 2, false, 3, 5, 2, 4, 7},
      {"DECIMAL(31,2)", 3, 31, 2, false, 4, 31, 2, 8, 8},
      {"NUMERIC with a negative scale reads as a double", 2, 10, -2, false, 4, 10, -2, 8, 8},
      {"REAL", 7, 7, 0, false, 2, 7, 0, 4, 4},
      {"CLOB", -99, 1048576, 0, false, 13, 1048576, 0, 60000, -8},
      {"XML", -370, 0, 0, false, 10, 60000, 0, 60000, -2},
      {"BLOB", -98, 2048, 0, false, 6, 2048, 0, 60000, -2},
      {"VARCHAR", 12, 40, 0, false, 5, 40, 0, 41, -8},
      {"VARGRAPHIC", -96, 20, 0, false, 5, 20, 0, 21, -8},
      {"INTEGER", 4, 10, 0, true, 2, 10, 0, 4, 4},
      {"SMALLINT", 5, 5, 0, false, 1, 5, 0, 2, 5},
      {"DOUBLE", 8, 53, 0, false, 4, 53, 0, 8, 8},
      {"BIGINT with INT64TYPES", -5, 19, 0, true, 11, 19, 0, 8, -25},
      {"BIGINT without", -5, 19, 0, false, 4, 19, 0, 8, -25},
      {"DATE", 91, 10, 0, false, 7, 0, 0, 6, 9},
      {"TIME", 92, 8, 0, false, 7, 0, 0, 6, 10},
      {"TIMESTAMP", 93, 26, 6, false, 7, 0, 0, 16, 11},
      {"BIT is unsupported", -7, 1, 0, false, 99, 0, 0, 0, 0},
      {"an unknown type", 1234, 8, 0, false, 99, 0, 0, 0, 0},
  };
  // Name, nullability and rowid_kind are the same for every row, even those whose type is
  // unsupported (99), so they are checked here and not held in the table.
  for (const DescribeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = db_describe_column(u"COL1", c.sql_type, c.size, c.digits, true, c.int64_types);
    EXPECT_EQ(d.def.type, c.type);
    EXPECT_EQ(d.def.size, c.out_size);
    EXPECT_EQ(d.def.decimal_digits, c.out_digits);
    EXPECT_EQ(d.buffer_length, c.buffer_length);
    EXPECT_EQ(d.buffer_type, c.buffer_type);
    EXPECT_EQ(d.def.nullable, 1);
    EXPECT_EQ(d.def.rowid_kind, 3);
    EXPECT_EQ(vyr::core::narrow(d.def.name), "COL1");
  }
  // The loop passes true for nullable throughout; this call covers false.
  EXPECT_EQ(db_describe_column(u"N", 4, 10, 0, false, false).def.nullable, 0);
}

TEST(Db2DescribeTypes, AKnownClientTypeHasItsBufferAndAnUnknownOneIsRefused) {
  // The size matters for the character types 5, 14 and 12, where one is added (40 gives 41, 38
  // gives 39); the other rows expect a fixed length.
  struct Case {
    int32_t type, size, length;
    int16_t buffer;
  } cases[] = {
      {1, 5, 2, 5},       {2, 10, 4, 4},   {9, 10, 4, 4},     {10, 0, 4, 4},    {3, 7, 4, 7},
      {4, 15, 8, 8},      {5, 40, 41, -8}, {14, 40, 41, -8},  {6, 0, 60000, -2}, {7, 0, 16, 11},
      {8, 0, 4, -2},      {11, 19, 8, -25}, {12, 38, 39, -8}, {13, 0, 60000, -8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // No row expects zero for either output, so a call that returned 0 without writing them would
    // still fail the checks below.
    int32_t length = 0;
    int16_t buffer = 0;
    ASSERT_EQ(vyr::db2::db_column_buffer_layout(c.type, c.size, &length, &buffer), 0);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(buffer, c.buffer);
  }
  // The sevens are markers: a refused type must return its error and leave both outputs as the
  // caller had them. 99 is also the type db_describe_column gives for an unsupported column, so
  // such a column gets no buffer here.
  int32_t length = 7;
  int16_t buffer = 7;
  EXPECT_EQ(vyr::db2::db_column_buffer_layout(99, 0, &length, &buffer), QO_INVALID_COLUMN_TYPE);
  EXPECT_EQ(vyr::db2::db_column_buffer_layout(0, 0, &length, &buffer), QO_INVALID_COLUMN_TYPE);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(buffer, 7);
}

}  // namespace
