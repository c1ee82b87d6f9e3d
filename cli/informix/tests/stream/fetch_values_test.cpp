// A fetched row's values into the caller's: numbers by their size, texts cut at the
// column's size and terminated, long texts without their padding, long values at most one
// piece and never past the caller's capacity, NULL told apart; and a row that repeats the
// current feature's row id keeps it.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "../ifx_scripted.h"
#include "stream/ifx_fetch_values.h"
#include "stream/ifx_shape_transfer.h"
#include "vyr/backend/stream_query.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"

namespace {

using namespace vyr::informix;

DB_COLUMN_DEF column(int32_t type, int32_t size) {
  DB_COLUMN_DEF d{};
  d.type = type;
  d.size = size;
  return d;
}

// The bytes carry no terminator and the callers pass their count, so ten characters arrive as 20
// bytes and any terminator in the result was written by the copy.
std::vector<unsigned char> wide(std::u16string_view s) {
  std::vector<unsigned char> b(s.size() * 2);
  std::memcpy(b.data(), s.data(), b.size());
  return b;
}

TEST(InformixFetchValues, TextsStopAtTheColumnsSizeAndNumbersTakeTheirOwn) {
  int64_t handed = -1;
  // Five characters and a terminator fill the array exactly. The x's make a missing terminator
  // visible.
  VYRWCHAR text[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
  const std::vector<unsigned char> long_text = wide(u"abcdefghij");
  EXPECT_EQ(db_fetch_copy_value(column(DB_CT_STRING, 5), long_text.data(), SQLLEN(long_text.size()), text, &handed), 0);
  EXPECT_EQ(vyr::core::wstr(text), u"abcde") << "cut at the column's size, terminated";
  // The size of 300 leaves room for all nine characters, so the spaces and tab go because they are
  // trailing padding, not because the text is cut.
  const std::vector<unsigned char> padded = wide(u"north   \t");
  std::vector<VYRWCHAR> big(301, u'x');
  EXPECT_EQ(db_fetch_copy_value(column(DB_CT_STRING, 300), padded.data(), SQLLEN(padded.size()), big.data(), nullptr), 0);
  EXPECT_EQ(vyr::core::wstr(big.data()), u"north");
  // NULL is answered by 1, apart from success and from the error codes, and the caller's text is
  // emptied so that the previous value does not linger.
  EXPECT_EQ(db_fetch_copy_value(column(DB_CT_STRING, 5), nullptr, SQL_NULL_DATA, text, nullptr), 1);
  EXPECT_EQ(text[0], 0);

  const int32_t n = 42;
  int32_t got = 0;
  EXPECT_EQ(db_fetch_copy_value(column(DB_CT_INTEGER, 10), reinterpret_cast<const unsigned char*>(&n), 4, &got, nullptr),
            0);
  EXPECT_EQ(got, 42);
  // This needs more than 32 bits, so a copy of only four bytes would change it.
  const int64_t big_n = 5000000000LL;
  int64_t got64 = 0;
  EXPECT_EQ(db_fetch_copy_value(column(DB_CT_INT64, 19), reinterpret_cast<const unsigned char*>(&big_n), 8, &got64,
                                nullptr),
            0);
  EXPECT_EQ(got64, big_n);
  EXPECT_EQ(db_fetch_copy_value(column(DB_CT_RASTER, 0), reinterpret_cast<const unsigned char*>(&n), 4, &got, nullptr),
            QO_INVALID_DATA_TYPE);
}

TEST(InformixFetchValues, ALongValueIsOnePieceAtMostAndNeverPastTheCapacity) {
  std::vector<unsigned char> fetched(100000);
  for (size_t i = 0; i < fetched.size(); ++i) fetched[i] = static_cast<unsigned char>(i);
  struct Case {
    int32_t capacity;
    // The smaller of the capacity and the 60000-byte piece is handed over: 100000 bytes of room
    // still give 60000, and 1000 give 1000.
    int64_t handed;
  } cases[] = {{100000, 60000}, {1000, 1000}, {0, 0}};
  for (const Case& c : cases) {
    // The 16 extra bytes keep the check at index capacity inside the vector, even when the
    // capacity is 0.
    std::vector<unsigned char> buffer(size_t(c.capacity) + 16, 0xEE);
    // The length starts at -1, so the case of no capacity shows that 0 was really written.
    DB_BLOB_VALUE blob{-1, c.capacity, buffer.data()};
    int64_t handed = -1;
    ASSERT_EQ(db_fetch_copy_value(column(DB_CT_BLOB, 0), fetched.data(), SQLLEN(fetched.size()), &blob, &handed), 0);
    EXPECT_EQ(handed, c.handed) << c.capacity;
    EXPECT_EQ(blob.length, c.handed) << c.capacity;
    EXPECT_EQ(std::memcmp(buffer.data(), fetched.data(), size_t(c.handed)), 0);
    EXPECT_EQ(buffer[size_t(c.capacity)], 0xEE) << "nothing past the capacity, " << c.capacity;
  }
  DB_BLOB_VALUE blob{-1, 10, nullptr};
  EXPECT_EQ(db_fetch_copy_value(column(DB_CT_CLOB, 0), fetched.data(), 0, &blob, nullptr), 0);
  EXPECT_EQ(blob.length, 0);
}

TEST(InformixFetchValues, ARowRepeatingTheRowIdKeepsTheCurrentFeature) {
  TestRef r;
  std::vector<std::vector<unsigned char>> values;
  for (const char* wkt : {"POINT (1 1)", "POINT (2 2)"}) {
    TestShape s(r.ref, wkt);
    // The shape is compressed before it is encoded; the fetched one is uncompressed again before
    // its text is compared.
    ASSERT_EQ(MUB_feature_compress(s.s, 0), 0);
    values.emplace_back();
    ASSERT_EQ(db_shape_parameter_encode(s.s, &values.back()), 0);
  }
  TestShape current(r.ref);
  // An id unlike the first row's 7 keeps that row from counting as a repeat.
  current.s->fid = -1;
  ASSERT_EQ(db_fetch_shape_value(values[0].data(), SQLLEN(values[0].size()), 7, current.s), 0);
  EXPECT_EQ(current.s->fid, 7);
  // The second value holds another point under the same id 7. The 3 reports the repeat, and the
  // feature is left as it was.
  EXPECT_EQ(db_fetch_shape_value(values[1].data(), SQLLEN(values[1].size()), 7, current.s), 3);
  ASSERT_EQ(MUB_feature_uncompress(1, current.s, nullptr), 0);
  EXPECT_EQ(current.wkt(), "POINT (1 1)") << "the first row's shape stays";
  // Id 8 is new, so this value is not passed over as a repeat, and its first five bytes alone are
  // refused as a shape.
  EXPECT_EQ(db_fetch_shape_value(values[1].data(), 5, 8, current.s), QO_INVALID_SHAPE);
}

TEST(InformixFetchValues, ShapeBufferAndRowSizes) {
  int32_t size = 0;
  EXPECT_EQ(db_check_shape_buffer_size(0, 4096, 100, &size), 0);
  EXPECT_EQ(size, 4096) << "the stream's default without the layer's";
  // A layer's own size replaces the default but has a lower bound: with the same other arguments
  // 1000 is refused and 1600 accepted.
  EXPECT_EQ(db_check_shape_buffer_size(1000, 4096, 100, &size), QO_ARRAY_BUFFER_TOO_SMALL);
  EXPECT_EQ(db_check_shape_buffer_size(1600, 4096, 100, &size), 0);
  EXPECT_EQ(size, 1600);
  const std::vector<DB_COLUMN_DEF> defs = {column(DB_CT_INTEGER, 10), column(DB_CT_STRING, 40), column(DB_CT_SHAPE, 0),
                                           column(DB_CT_BLOB, 0), column(DB_CT_CLOB, 0), column(DB_CT_DATE, 0)};
  const std::vector<int16_t> types = {SQL_C_LONG, SQL_C_WCHAR, SQL_C_BINARY, SQL_C_BINARY, SQL_C_WCHAR, SQL_C_TIMESTAMP};
  // The text's 41 counts two-byte characters, the terminator included, which makes the 82 bytes
  // below. The shape's 4096 and the long columns' 60000 do not enter the sum.
  const std::vector<int32_t> lengths = {4, 41, 4096, 60000, 60000, 16};
  // 8 (4 rounded) + 88 (82 rounded) + 16 (the timestamp) + 16.
  EXPECT_EQ(db_fetch_row_size(defs, types, lengths, 2), 8 + 88 + 16 + 16);
}

class InformixLongColumns : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
  }
};

TEST_F(InformixLongColumns, AShapeLargerThanItsBufferIsReadWholeByTheSecondRead) {
  std::string big(5000, '\0');
  // The pattern holds zero bytes, the first among them, so the comparison below goes by length and
  // not by a terminator.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 13);
  odbc_.expect("SELECT shape FROM ann.roads");
  odbc_.on_connection(first_);
  odbc_.column("shape", SQL_LONGVARBINARY, 0, 0, true);
  odbc_.row_bytes({big});
  odbc_.row_bytes({"ab"});
  odbc_.row_bytes({""}, {true});
  vyr::odbc::CliCursor cursor;
  ASSERT_TRUE(SQL_SUCCEEDED(cursor.allocateOn(inst_, inst_->primary)));
  ASSERT_TRUE(SQL_SUCCEEDED(cursor.prepareStatementText(u"SELECT shape FROM ann.roads")));
  ASSERT_TRUE(SQL_SUCCEEDED(cursor.executeBound()));
  // The first value does not fit, so the read has to enlarge this vector. Later rows reuse it at
  // its larger size, which is why only the returned length tells how many bytes belong to the
  // current row.
  std::vector<unsigned char> buffer(1024);
  SQLLEN length = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(cursor.fetchRow()));
  ASSERT_EQ(db_read_long_column(&cursor, 1, &buffer, &length), 0);
  EXPECT_EQ(length, 5000);
  ASSERT_GE(buffer.size(), 5000u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 5000), big);
  ASSERT_TRUE(SQL_SUCCEEDED(cursor.fetchRow()));
  ASSERT_EQ(db_read_long_column(&cursor, 1, &buffer, &length), 0);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 2), "ab");
  ASSERT_TRUE(SQL_SUCCEEDED(cursor.fetchRow()));
  ASSERT_EQ(db_read_long_column(&cursor, 1, &buffer, &length), 0);
  // A NULL is a successful read, told by the length alone; the buffer's contents say nothing about
  // it.
  EXPECT_EQ(length, SQL_NULL_DATA);
}

}  // namespace
