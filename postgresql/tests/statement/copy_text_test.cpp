// Parameter values as COPY's text fields, without a server: what the database reads
// back must be the value the INSERT would have stored.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "statement/pg_copy_text.h"

using namespace vyr::pg;

namespace {

// Built-in PostgreSQL type OIDs, which the server keeps fixed, so the cases need no connection to
// look them up.
constexpr Oid kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kXmlOid = 142, kFloat4 = 700, kFloat8 = 701,
              kVarchar = 1043, kTimestamp = 1114, kNumeric = 1700;

// Gives the value's bytes in network order, the layout of a binary parameter, by walking its
// memory from the last byte to the first. That holds on a little-endian host: int16_t -2 lies
// there as FE FF and comes out as FF FE.
template <typename T>
std::string be(T v) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  std::string out;
  for (size_t i = sizeof(T); i-- > 0;) out += char(b[i]);
  return out;
}

TEST(CopyText, EachValueBecomesTheFieldCopyReadsBack) {
  struct Case {
    const char* what;
    PgCopyParam param;
    std::string value;
    bool null;
    std::string field;
  };
  // Text cases count the terminating NUL in their length, so "ab" has length 3 and empty text
  // length 1. A field is escaped for COPY on top of its type's own syntax: bytea input must see
  // \x00ff10, so the field carries two backslashes. 9007199254740993 is 2^53 + 1, which a detour
  // through double would round. Timestamps are microseconds from 2000-01-01: 5097600000000 is 59
  // days, 31 of January and 28 of February, hence February 29.
  const Case cases[] = {
      {"null", {kInt4, 1}, "", true, "\\N"},
      {"text without its terminator", {kVarchar, 0}, std::string("ab", 3), false, "ab"},
      {"text with the separator, line ends and the escape",
       {kVarchar, 0}, std::string("a\tb\nc\rd\\e", 10), false, "a\\tb\\nc\\rd\\\\e"},
      {"text that looks like a null", {kVarchar, 0}, std::string("\\N", 3), false, "\\\\N"},
      {"empty text is not null", {kVarchar, 0}, std::string("", 1), false, ""},
      {"binary text (a long text value)", {kVarchar, 1}, "x\ty", false, "x\\ty"},
      {"smallint", {kInt2, 1}, be<int16_t>(-2), false, "-2"},
      {"integer", {kInt4, 1}, be<int32_t>(-2147483647 - 1), false, "-2147483648"},
      {"64-bit integer", {kInt8, 1}, be<int64_t>(9007199254740993LL), false, "9007199254740993"},
      {"double keeps every bit", {kFloat8, 1}, be<double>(0.1), false, "0.10000000000000001"},
      {"float keeps every bit", {kFloat4, 1}, be<float>(0.1f), false, "0.100000001"},
      {"double infinity", {kFloat8, 1}, be<double>(-std::numeric_limits<double>::infinity()), false, "-Infinity"},
      {"double not a number", {kFloat8, 1}, be<double>(std::numeric_limits<double>::quiet_NaN()), false, "NaN"},
      {"bytes as hexadecimal", {kBytea, 1}, std::string("\x00\xff\x10", 3), false, "\\\\x00ff10"},
      {"no bytes", {kBytea, 1}, "", false, "\\\\x"},
      {"the shape as EWKB text under the column's srid", {kBytea, 1, true}, std::string("\x01\x02", 2), false,
       "SRID=4326;0102"},
      {"timestamp", {kTimestamp, 1}, be<int64_t>(0), false, "2000-01-01 00:00:00.000000"},
      {"timestamp with a fraction", {kTimestamp, 1}, be<int64_t>(86399999999LL), false, "2000-01-01 23:59:59.999999"},
      {"timestamp before 2000", {kTimestamp, 1}, be<int64_t>(-1), false, "1999-12-31 23:59:59.999999"},
      {"timestamp on a leap day", {kTimestamp, 1}, be<int64_t>(5097600000000LL), false, "2000-02-29 00:00:00.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The leading "x" shows that a field is appended to what the row already holds, not written
    // over it.
    std::string out = "x";
    // Null is told by a null pointer with length -1; a length of 0 is a real value, as the case
    // without bytes shows.
    ASSERT_TRUE(db_copy_text_field(c.param, c.null ? nullptr : c.value.data(), c.null ? -1 : int(c.value.size()),
                                   4326, &out));
    EXPECT_EQ("x" + c.field, out);
    EXPECT_TRUE(db_copy_param_supported(c.param));
  }
}

TEST(CopyText, ValuesWithoutATextFormAreRefused) {
  struct Case {
    const char* what;
    PgCopyParam param;
    std::string value;
  };
  // The integer has two bytes where its type needs four, and the last timestamp lies some 292,000
  // years after 2000.
  const Case cases[] = {
      {"an integer of the wrong width", {kInt4, 1}, be<int16_t>(1)},
      {"a binary numeric", {kNumeric, 1}, "\x00\x01"},
      {"a binary XML value", {kXmlOid, 1}, "<a/>"},
      {"a timestamp past year 9999", {kTimestamp, 1}, be<int64_t>(std::numeric_limits<int64_t>::max())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_FALSE(db_copy_text_field(c.param, c.value.data(), int(c.value.size()), 0, &out));
  }
  // This check sees only type and format, so it can refuse before there is a value. A wrong width
  // or an out-of-range timestamp shows up only when the field is written, so both results matter.
  EXPECT_FALSE(db_copy_param_supported({kNumeric, 1}));
  EXPECT_FALSE(db_copy_param_supported({kXmlOid, 1}));
  EXPECT_TRUE(db_copy_param_supported({kNumeric, 0})) << "text reaches the column's own input";
}

TEST(CopyText, TheCopyNamesTheInsertsColumns) {
  struct Case {
    const char* insert;
    const char* copy;
  };
  // Only the target and column list carry over; the value expressions, even with nested
  // parentheses or a cut-off second row, leave no trace. An empty result means the statement has
  // no COPY form.
  const Case cases[] = {
      {"INSERT INTO o.t (a, shape, VYR_STATE_ID) VALUES ($1, x.ST_setSRID(x.ST_GeomFromEWKB($2),4326) , $3), ($4",
       "COPY o.t (a, shape, VYR_STATE_ID) FROM STDIN"},
      {"INSERT INTO t (a) VALUES ($1)", "COPY t (a) FROM STDIN"},
      {"UPDATE t SET a = $1", ""},
      {"INSERT INTO t SELECT 1", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.copy, db_copy_sql_for_insert(c.insert)) << c.insert;
}

}  // namespace
