// Oracle's described types as client column types and back, and Oracle's NUMBER and
// DATE forms.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "stream/ora_codecs.h"
#include "stream/ora_type_map.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/server_config.h"

namespace ora_type_map_test {

using namespace vyr::ora;

// Builds the described column that the map tests feed in, then each test compares what the map
// fills with literals in its own table. Only the type, numbers and names vary: the column is
// always nullable and named COL, so a test can check that both reach the result. The default form
// 1 is the database character set; form 2 is the national one, which turns VARCHAR2 into
// DB_CT_NSTRING and CLOB into DB_CT_NCLOB.
DB_VYA_COLUMN item(int type, int size, int precision, int scale, const char16_t* type_name = u"",
                   const char16_t* schema = u"", int form = 1) {
  DB_VYA_COLUMN c{};
  c.type = uint16_t(type);
  c.size = uint16_t(size);
  c.precision = int16_t(precision);
  // The scale must stay signed: Oracle describes FLOAT and a bare NUMBER with scale -127, and
  // NUMBER(5,-2) with -2.
  c.scale = int8_t(scale);
  c.nullable = 1;
  c.charset_form = uint8_t(form);
  vyr::core::wcopy(c.name, 32, u"COL");
  vyr::core::wcopy(c.type_name, 32, type_name);
  vyr::core::wcopy(c.type_schema, 32, schema);
  return c;
}

// An instance with the two numeric switches of the server configuration.
struct Switches {
  // The instance keeps a pointer to the config member beside it, so a Switches must stay where it
  // was built: a copy's instance would still point to the first object's configuration.
  Switches(bool int64, bool p10) {
    config.int64types = int64;
    config.precision10 = p10;
    inst.config = &config;
    // The owner that ST_GEOMETRY is matched against: the same type name under OTHER maps to
    // DB_CT_OTHER.
    inst.admin_schema = u"VYR";
  }
  DB_SERVER_CONFIG config{};
  DB_INSTANCE inst;
};

// Precision and scale pick the numeric type, and the two switches move the borders. NUMBER(10) is
// a 4-byte integer, a double with precision10 alone, and an INT64 with both. NUMBER(19) stays a
// double even with int64types, while NUMBER(38) is taken as an integer: size 10 without the
// switch, INT64 of size 38 with it.
TEST(OraTypeMapTest, DescribedTypesAsClientTypes) {
  struct Case {
    const char* what;
    DB_VYA_COLUMN item;
    bool int64, p10;
    // The first three are expected in the column definition, the last two in the fetch. A string's
    // buffer has one more byte than its size for the terminator, so VARCHAR2(40) needs 41; the
    // ROWID row has 19 for both.
    int type, size, decimals, buffer, oracle_type;
  } cases[] = {
      {"NUMBER(4)", item(SQLT_NUM, 22, 4, 0), false, false, DB_CT_SMALLINT, 4, 0, 2, SQLT_INT},
      {"NUMBER(5)", item(SQLT_NUM, 22, 5, 0), false, false, DB_CT_INTEGER, 5, 0, 4, SQLT_INT},
      {"NUMBER(10)", item(SQLT_NUM, 22, 10, 0), false, false, DB_CT_INTEGER, 10, 0, 4, SQLT_INT},
      {"NUMBER(10) PRECISION10", item(SQLT_NUM, 22, 10, 0), false, true, DB_CT_DOUBLE, 10, 0, 8, SQLT_FLT},
      {"NUMBER(10) both", item(SQLT_NUM, 22, 10, 0), true, true, DB_CT_INT64, 10, 0, 8, SQLT_INT},
      {"NUMBER(18)", item(SQLT_NUM, 22, 18, 0), false, false, DB_CT_DOUBLE, 18, 0, 8, SQLT_FLT},
      {"NUMBER(18) INT64TYPES", item(SQLT_NUM, 22, 18, 0), true, false, DB_CT_INT64, 18, 0, 8, SQLT_INT},
      {"NUMBER(19)", item(SQLT_NUM, 22, 19, 0), false, false, DB_CT_DOUBLE, 19, 0, 8, SQLT_FLT},
      {"NUMBER(19) INT64TYPES", item(SQLT_NUM, 22, 19, 0), true, false, DB_CT_DOUBLE, 19, 0, 8, SQLT_FLT},
      {"NUMBER(38)", item(SQLT_NUM, 22, 38, 0), false, false, DB_CT_INTEGER, 10, 0, 4, SQLT_INT},
      {"NUMBER(38) INT64TYPES", item(SQLT_NUM, 22, 38, 0), true, false, DB_CT_INT64, 38, 0, 8, SQLT_INT},
      {"NUMBER(6,2)", item(SQLT_NUM, 22, 6, 2), false, false, DB_CT_FLOAT, 6, 2, 4, SQLT_FLT},
      {"NUMBER(7,2)", item(SQLT_NUM, 22, 7, 2), false, false, DB_CT_DOUBLE, 7, 2, 8, SQLT_FLT},
      {"FLOAT(22)", item(SQLT_NUM, 22, 22, -127), false, false, DB_CT_FLOAT, 7, 0, 4, SQLT_FLT},
      {"FLOAT(23)", item(SQLT_NUM, 22, 23, -127), false, false, DB_CT_DOUBLE, 7, 0, 8, SQLT_FLT},
      {"NUMBER", item(SQLT_NUM, 22, 0, -127), false, false, DB_CT_DOUBLE, 38, 10, 8, SQLT_FLT},
      {"NUMBER(5,-2)", item(SQLT_NUM, 22, 5, -2), false, false, DB_CT_DOUBLE, 5, -2, 8, SQLT_FLT},
      {"VARCHAR2(40)", item(SQLT_CHR, 40, 0, 0), false, false, DB_CT_STRING, 40, 0, 41, SQLT_STR},
      {"NVARCHAR2(40)", item(SQLT_CHR, 40, 0, 0, u"", u"", 2), false, false, DB_CT_NSTRING, 40, 0, 41, SQLT_STR},
      {"CHAR(3)", item(SQLT_AFC, 3, 0, 0), false, false, DB_CT_STRING, 3, 0, 4, SQLT_STR},
      {"ROWID", item(SQLT_RDD, 10, 0, 0), false, false, DB_CT_STRING, 19, 0, 19, SQLT_STR},
      {"DATE", item(SQLT_DAT, 7, 0, 0), false, false, DB_CT_DATE, 0, 0, 7, SQLT_DAT},
      {"TIMESTAMP", item(SQLT_TIMESTAMP, 11, 0, 6), false, false, DB_CT_DATE, 0, 0, 7, SQLT_DAT},
      {"LONG RAW", item(SQLT_LBI, 0, 0, 0), false, false, DB_CT_BLOB, 2147483647, 0, 60000, SQLT_LBI},
      {"BLOB", item(SQLT_BLOB, 4000, 0, 0), false, false, DB_CT_BLOB, 2147483647, 0, 60000, SQLT_BLOB},
      {"CLOB", item(SQLT_CLOB, 4000, 0, 0), false, false, DB_CT_CLOB, 2147483647, 0, 60000, SQLT_CLOB},
      {"NCLOB", item(SQLT_CLOB, 4000, 0, 0, u"", u"", 2), false, false, DB_CT_NCLOB, 2147483647, 0, 60000, SQLT_CLOB},
      {"ST_GEOMETRY", item(SQLT_NTY, 40, 0, 0, u"ST_GEOMETRY", u"VYR"), false, false, DB_CT_SHAPE, 40, 0, 40, SQLT_NTY},
      {"ST_GEOMETRY elsewhere", item(SQLT_NTY, 40, 0, 0, u"ST_GEOMETRY", u"OTHER"), false, false, DB_CT_OTHER, 0, 0, 0,
       0},
      {"SDO_GEOMETRY", item(SQLT_NTY, 40, 0, 0, u"SDO_GEOMETRY", u"MDSYS"), false, false, DB_CT_SHAPE, 40, 0, 40,
       SQLT_NTY},
      {"SDO_TOPO_GEOMETRY", item(SQLT_NTY, 40, 0, 0, u"SDO_TOPO_GEOMETRY", u"MDSYS"), false, false, DB_CT_SHAPE, 40, 0,
       40, SQLT_NTY},
      {"ST_RASTER", item(SQLT_NTY, 40, 0, 0, u"ST_RASTER", u"ANY"), false, false, DB_CT_RASTER, 40, 0, 40, SQLT_NTY},
      {"XMLTYPE", item(SQLT_NTY, 40, 0, 0, u"XMLTYPE", u"SYS"), false, false, DB_CT_XML, 40, 0, 40, SQLT_NTY},
      {"another object", item(SQLT_NTY, 40, 0, 0, u"ADDRESS_T", u"SCOTT"), false, false, DB_CT_OTHER, 0, 0, 0, 0},
      {"BINARY_FLOAT", item(SQLT_IBFLOAT, 4, 0, 0), false, false, DB_CT_OTHER, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh instance for each case, so no switch carries over from the case before.
    Switches s(c.int64, c.p10);
    DB_COLUMN_DEF def;
    OraFetchType fetch;
    // A type with no client counterpart is no error: BINARY_FLOAT also returns 0 here, with
    // DB_CT_OTHER and zeros for the sizes.
    ASSERT_EQ(db_map_dbms_to_vyr_type(&s.inst, c.item, &def, &fetch), 0);
    EXPECT_EQ(def.type, c.type);
    EXPECT_EQ(def.size, c.size);
    EXPECT_EQ(def.decimal_digits, c.decimals);
    EXPECT_EQ(fetch.buffer_size, c.buffer);
    EXPECT_EQ(fetch.oracle_type, c.oracle_type);
    EXPECT_EQ(def.nullable, 1);
    EXPECT_EQ(def.rowid_kind, 3);
    EXPECT_EQ(vyr::core::utf16_to_utf8(def.name), "COL");
  }
}

// Where the listing of tables differs from the select-list map.
TEST(OraTypeMapTest, ExtendedMapForTableListings) {
  // scale_given does not simply repeat the described scale: NUMBER(6,2) and FLOAT(22) expect 1,
  // but FLOAT(23) expects 0. The geometry kind is 3 for ST_GEOMETRY, 4 for SDO_GEOMETRY and 0 for
  // the rest.
  struct Case {
    const char* what;
    DB_VYA_COLUMN item;
    bool int64;
    int type, size, scale_given, geometry, buffer, oracle_type;
  } cases[] = {
      {"NUMBER(10) keeps its precision", item(SQLT_NUM, 22, 10, 0), false, DB_CT_INTEGER, 10, 0, 0, 4, SQLT_INT},
      {"NUMBER(38)", item(SQLT_NUM, 22, 38, 0), false, DB_CT_INTEGER, 38, 0, 0, 4, SQLT_INT},
      {"NUMBER(6,2)", item(SQLT_NUM, 22, 6, 2), false, DB_CT_FLOAT, 6, 1, 0, 4, SQLT_FLT},
      {"FLOAT(23)", item(SQLT_NUM, 22, 23, -127), false, DB_CT_DOUBLE, 7, 0, 0, 8, SQLT_FLT},
      {"FLOAT(22)", item(SQLT_NUM, 22, 22, -127), false, DB_CT_FLOAT, 7, 1, 0, 4, SQLT_FLT},
      {"NUMBER(7,2)", item(SQLT_NUM, 22, 7, 2), false, DB_CT_DOUBLE, 7, 1, 0, 8, SQLT_FLT},
      {"DATE", item(SQLT_DAT, 7, 0, 0), false, DB_CT_DATE, 0, 0, 0, 7, SQLT_DAT},
      {"BLOB", item(SQLT_BLOB, 4000, 0, 0), false, DB_CT_BLOB, 0, 0, 0, 60000, SQLT_BLOB},
      {"ROWID", item(SQLT_RDD, 10, 0, 0), false, DB_CT_STRING, 0, 0, 0, 19, SQLT_STR},
      {"BINARY_FLOAT", item(SQLT_IBFLOAT, 4, 7, 0), false, DB_CT_FLOAT, 7, 0, 0, 4, SQLT_IBFLOAT},
      {"BINARY_DOUBLE", item(SQLT_IBDOUBLE, 8, 15, 0), false, DB_CT_DOUBLE, 15, 0, 0, 8, SQLT_IBDOUBLE},
      {"ST_GEOMETRY", item(SQLT_NTY, 40, 0, 0, u"ST_GEOMETRY", u"VYR"), false, DB_CT_SHAPE, 40, 0, 3, 40, SQLT_NTY},
      {"SDO_GEOMETRY of any schema", item(SQLT_NTY, 40, 0, 0, u"SDO_GEOMETRY", u"GIS"), false, DB_CT_SHAPE, 40, 0, 4,
       40, SQLT_NTY},
      {"SDO_TOPO_GEOMETRY", item(SQLT_NTY, 40, 0, 0, u"SDO_TOPO_GEOMETRY", u"MDSYS"), false, DB_CT_OTHER, 0, 0, 0, 0,
       0},
      {"SDO_GEORASTER of any schema", item(SQLT_NTY, 40, 0, 0, u"SDO_GEORASTER", u"GIS"), false, DB_CT_RASTER, 40, 0,
       0, 40, SQLT_NTY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both switches are off throughout this test, since every row of the table has int64 false.
    Switches s(c.int64, false);
    OraExtendedColumn col;
    OraFetchType fetch;
    ASSERT_EQ(db_extended_map_dbms_to_vyr_type(&s.inst, c.item, &col, &fetch), 0);
    EXPECT_EQ(col.type, c.type);
    EXPECT_EQ(col.size, c.size);
    EXPECT_EQ(col.scale_given, c.scale_given);
    EXPECT_EQ(col.geometry_kind, c.geometry);
    EXPECT_EQ(fetch.buffer_size, c.buffer);
    EXPECT_EQ(fetch.oracle_type, c.oracle_type);
  }
  // Without an admin schema no ST_Geometry owner is known.
  Switches none(false, false);
  // Cleared after the constructor has set it, so this instance differs from those of the loop only
  // in having no owner to match.
  none.inst.admin_schema.clear();
  OraExtendedColumn col;
  OraFetchType fetch;
  db_extended_map_dbms_to_vyr_type(&none.inst, item(SQLT_NTY, 40, 0, 0, u"ST_GEOMETRY", u""), &col, &fetch);
  EXPECT_EQ(col.type, DB_CT_OTHER);
}

// The opposite direction: the registered type, size and object flags decide what is bound. For
// shapes, rasters and BLOBs the flags matter: a shape flagged 0x8000 or 0x20000 is bound as an
// object with no buffer of its own, and without flags as an 8-byte integer. A BLOB flagged 0x8 is
// bound as LONG RAW instead of as a BLOB.
TEST(OraTypeMapTest, RegisteredColumnsAsBinds) {
  struct Case {
    int type, size, flags;
    int rc, buffer, oracle_type;
  } cases[] = {
      {DB_CT_SMALLINT, 4, 0, 0, 2, SQLT_INT},       {DB_CT_INTEGER, 10, 0, 0, 4, SQLT_INT},
      {DB_CT_XML, 0, 0, 0, 4, SQLT_INT},            {DB_CT_FLOAT, 6, 0, 0, 4, SQLT_FLT},
      {DB_CT_DOUBLE, 15, 0, 0, 8, SQLT_FLT},        {DB_CT_STRING, 40, 0, 0, 41, SQLT_STR},
      {DB_CT_NSTRING, 40, 0, 0, 41, SQLT_STR},      {DB_CT_BLOB, 0, 0x8, 0, 60000, SQLT_LBI},
      {DB_CT_BLOB, 0, 0, 0, 60000, SQLT_BLOB},      {DB_CT_DATE, 0, 0, 0, 7, SQLT_DAT},
      {DB_CT_SHAPE, 0, 0x8000, 0, 0, SQLT_NTY},     {DB_CT_SHAPE, 0, 0x20000, 0, 0, SQLT_NTY},
      {DB_CT_SHAPE, 0, 0, 0, 8, SQLT_INT},          {DB_CT_INT64, 38, 0, 0, 8, SQLT_INT},
      {DB_CT_RASTER, 0, 0x10000000, 0, 0, SQLT_NTY}, {DB_CT_RASTER, 0, 0, 0, 4, SQLT_INT},
      {DB_CT_UUID, 38, 0, 0, 39, SQLT_STR},         {DB_CT_CLOB, 0, 0, 0, 60000, SQLT_CLOB},
      {DB_CT_NCLOB, 0, 0, 0, 60000, SQLT_CLOB},     {DB_CT_OTHER, 0, 0, QO_INVALID_COLUMN_TYPE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " flags " + std::to_string(c.flags));
    // Zeroed first, so that the three fields set below are the only ones that differ between
    // cases.
    DB_COLUMN_REGINFO r{};
    r.vyr_type = c.type;
    r.column_size = c.size;
    r.object_flags = c.flags;
    OraFetchType bind;
    // The check does not stop the test, because the refused type's bind is compared as well: the
    // call must leave its size and type 0 when it returns QO_INVALID_COLUMN_TYPE.
    EXPECT_EQ(db_map_vyr_to_dbms_bind_type(r, &bind), c.rc);
    EXPECT_EQ(bind.buffer_size, c.buffer);
    EXPECT_EQ(bind.oracle_type, c.oracle_type);
  }
}

// The first byte counts the bytes after it, so {2, 193, 2} copies three. What lies beyond the used
// length is not compared.
std::vector<int> bytes_of(const uint8_t* b) { return std::vector<int>(b, b + b[0] + 1); }

// After the length comes an exponent byte, then base-100 digits. A positive number stores each
// digit plus 1: 123456 is 12, 34, 56, with exponent 193 + 2 = 195 and bytes 13, 35, 57. A negative
// one stores 62 - 2 = 60, then 101 minus each digit (89, 67, 45), and ends in 102. Trailing zero
// pairs are dropped, so 100 has the single digit byte 2, and zero is the lone byte 128.
TEST(OraTypeMapTest, NumberForm) {
  struct Case {
    int64_t value;
    std::vector<int> bytes;
  } cases[] = {
      {0, {1, 128}},
      {100, {2, 194, 2}},
      {-1, {3, 62, 100, 102}},
      {1, {2, 193, 2}},
      {99, {2, 193, 100}},
      {101, {3, 194, 2, 2}},
      {-100, {3, 61, 100, 102}},
      {123456, {4, 195, 13, 35, 57}},
      {-123456, {5, 60, 89, 67, 45, 102}},
      {INT64_MAX, {11, 202, 10, 23, 34, 73, 4, 69, 55, 78, 59, 8}},
      {INT64_MIN, {12, 53, 92, 79, 68, 29, 98, 33, 47, 24, 43, 93, 102}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value));
    uint8_t b[kOraNumberBytes];
    ASSERT_EQ(db_int64_to_oracle_number(c.value, b), 1);
    EXPECT_EQ(bytes_of(b), c.bytes);
    // No case has the value 7, so a decoder that returned 1 without writing its result would be
    // noticed.
    int64_t back = 7;
    // The way back must reach INT64_MIN too, whose magnitude 2^63 has no positive int64_t.
    ASSERT_EQ(db_oracle_number_to_int64(b, &back), 1);
    EXPECT_EQ(back, c.value);
  }

  // Numbers the encoder above never makes. In 12.5 the exponent 193 leaves one pair before the
  // point, 13 - 1 = 12, and the pair 50 is cut; -12.5 is cut towards zero as well, giving -12 and
  // not -13. For 10^20 the exponent is 203 - 193 = 10, and 100^10 is past int64_t.
  struct Decode {
    const char* what;
    std::vector<uint8_t> bytes;
    int fits;
    int64_t value;
  } decodes[] = {
      // 2^63 is one past the largest value; its negative is the smallest.
      {"2^63", {11, 202, 10, 23, 34, 73, 4, 69, 55, 78, 59, 9}, 0, 0},
      {"-2^63 - 1", {12, 53, 92, 79, 68, 29, 98, 33, 47, 24, 43, 92, 102}, 0, 0},
      {"10^20", {2, 203, 2}, 0, 0},
      // Digits after the point are left out, and a magnitude below 1 is 0.
      {"12.5", {3, 193, 13, 51}, 1, 12},
      {"-12.5", {4, 62, 89, 51, 102}, 1, -12},
      {"0.5", {2, 192, 51}, 1, 0},
      {"a digit out of range", {2, 193, 101}, 0, 0},
      {"a length past the form", {30, 193, 2}, 0, 0},
  };
  for (const Decode& d : decodes) {
    SCOPED_TRACE(d.what);
    // Refused numbers expect 0 and not this 7, so the decoder must write its result even when it
    // returns 0.
    int64_t v = 7;
    // The claimed length has to be checked before the digits are read: the last case says 30 bytes
    // but its vector holds two after the length.
    EXPECT_EQ(db_oracle_number_to_int64(d.bytes.data(), &v), d.fits);
    EXPECT_EQ(v, d.value);
  }
}

// A DATE holds century and year each plus 100, month and day as they are, and hour, minute and
// second each plus 1. So 120, 141 is 2041, and 24, 60, 59 is 23:59:58.
TEST(OraTypeMapTest, DateForms) {
  // 2041-02-28 23:59:58, after 2038.
  const uint8_t date[kOraDateBytes] = {120, 141, 2, 28, 24, 60, 59};
  struct tm tm;
  ASSERT_EQ(db_ora_date_to_tm(date, &tm), 1);
  // Equal to the year byte only by chance: tm_year counts from 1900, so 2041 gives 141, while the
  // byte is 41 + 100.
  EXPECT_EQ(tm.tm_year, 141);
  // struct tm counts months from 0, so February is 1 here and 2 in the DATE.
  EXPECT_EQ(tm.tm_mon, 1);
  EXPECT_EQ(tm.tm_mday, 28);
  EXPECT_EQ(tm.tm_hour, 23);
  EXPECT_EQ(tm.tm_min, 59);
  EXPECT_EQ(tm.tm_sec, 58);
  // The weekday and the day of the year are not in the seven bytes and must be computed: 31 days
  // of January plus 28, counted from 0, give 58.
  EXPECT_EQ(tm.tm_wday, 4);  // a Thursday
  EXPECT_EQ(tm.tm_yday, 58);
  // A DATE carries no zone or daylight saving flag; -1 is the C library's value for not known.
  EXPECT_EQ(tm.tm_isdst, -1);
  uint8_t back[kOraDateBytes];
  ASSERT_EQ(db_tm_to_ora_date(&tm, back), 1);
  EXPECT_EQ(std::memcmp(back, date, kOraDateBytes), 0);

  // Each row breaks one rule and is otherwise valid: the trailing 1, 1, 1 is midnight, because the
  // time bytes are stored plus 1.
  const uint8_t bad[][kOraDateBytes] = {
      {120, 141, 2, 29, 1, 1, 1},    // no 29 February in 2041
      {120, 141, 13, 1, 1, 1, 1},    // month 13
      {120, 141, 1, 1, 25, 1, 1},    // hour 24
      {99, 141, 1, 1, 1, 1, 1},      // before the calendar
  };
  for (const auto& b : bad) EXPECT_EQ(db_ora_date_to_tm(b, &tm), 0);

  // 2000-01-01 12:00:00.250 as an OLE date: the DATE and 250 ms as nanoseconds.
  uint8_t ts[kOraTimestampBytes];
  // OLE dates count days from 1899-12-30, so 36526 is 2000-01-01 and .5 is noon. A double of this
  // size steps by about 0.6 microseconds, so a quarter second is not held exactly; the conversion
  // has to round for the nanoseconds to come out as exactly 250000000.
  ASSERT_EQ(db_ole_date_to_ora_timestamp(36526.5 + 0.25 / 86400, ts), 1);
  // The first seven bytes are the DATE form, with 13 for hour 12; the last four are the
  // nanoseconds with the high byte first: 0x0EE6B280 is 250000000.
  const uint8_t expected[kOraTimestampBytes] = {120, 100, 1, 1, 13, 1, 1, 0x0E, 0xE6, 0xB2, 0x80};
  EXPECT_EQ(std::vector<uint8_t>(ts, ts + kOraTimestampBytes), std::vector<uint8_t>(expected, expected + 11));
}

// The spatial types a described column may be of, names compared without case: the
// instance's ST_Geometry (its release's owner), SDO_GEOMETRY of MDSYS only, and
// SDO_TOPO_GEOMETRY only as a bare name.
TEST(OraTypeMapTest, SpatialTypesByTheirNames) {
  Switches s(false, false);
  s.inst.st_release_read = 1;
  s.inst.st_owner = u"VYR";
  // The schema alone does not make a type spatial: SDO_POINT_TYPE of MDSYS is refused. This check
  // is also not the select-list map, which takes MDSYS.SDO_TOPO_GEOMETRY as a shape where false is
  // expected here.
  struct Case {
    const char16_t* schema;
    const char16_t* name;
    bool spatial;
  } cases[] = {
      {u"MDSYS", u"SDO_GEOMETRY", true},     {u"mdsys", u"sdo_geometry", true},
      {u"", u"SDO_GEOMETRY", false},         {u"GIS", u"SDO_GEOMETRY", false},
      {u"", u"SDO_TOPO_GEOMETRY", true},     {u"", u"sdo_topo_geometry", true},
      {u"MDSYS", u"SDO_TOPO_GEOMETRY", false}, {u"VYR", u"ST_GEOMETRY", true},
      {u"vyr", u"st_geometry", true},        {u"GIS", u"ST_GEOMETRY", false},
      {u"SYS", u"XMLTYPE", false},           {u"MDSYS", u"SDO_POINT_TYPE", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(vyr::core::narrow(std::u16string(k.schema) + u"." + k.name));
    EXPECT_EQ(db_is_spatial_type_name(&s.inst, k.schema, k.name), k.spatial);
  }
}

}  // namespace ora_type_map_test
