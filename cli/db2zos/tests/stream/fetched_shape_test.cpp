// A fetched shape on z/OS: a query stream's shapes come behind a header (kind 1: the
// shape at byte 112; kind 2: at the offset in byte 5; another kind -83), the SRID a
// big-endian integer at byte 8; a header or offset past the bytes fetched is an invalid
// shape, never a read beyond them. A layer stream's shape starts at byte 0.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "db2_open_fixture.h"
#include "stream/db2_fetched_shape.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/cli/stream/shape_transfer.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"

namespace {

// Compresses the shape, then encodes it as a parameter value. The bytes have no header, so they
// serve both as a layer stream's value and as the part that with_header puts behind a header. The
// checks are EXPECT because an ASSERT cannot stand in a function that returns a value.
std::vector<unsigned char> transfer_form(KxCoordRef* ref, const char* wkt) {
  TestShape shape(ref, wkt);
  EXPECT_EQ(MUB_feature_compress(shape.s, 0), 0);
  std::vector<unsigned char> bytes;
  EXPECT_EQ(vyr::cli::db_shape_parameter_encode(shape.s, &bytes), 0);
  return bytes;
}

// A header of the given kind, offset byte and SRID, then the shape from `start`.
std::vector<unsigned char> with_header(unsigned char kind, unsigned char offset, size_t start, int32_t srid,
                                       const std::vector<unsigned char>& shape) {
  // The filler is 0xEE and not zero, so that a shape or number read from the wrong place does not
  // pass for an empty one. Start must be at least 12, since bytes 4, 5 and 8 to 11 are written by
  // index with no check.
  std::vector<unsigned char> out(start, 0xEE);
  out[4] = kind;
  out[5] = offset;
  // The highest byte goes first: 4326 is 0x10E6, so bytes 8 to 11 become 00 00 10 E6.
  for (int i = 0; i < 4; ++i) out[8 + i] = (uint32_t(srid) >> (8 * (3 - i))) & 0xff;
  out.insert(out.end(), shape.begin(), shape.end());
  return out;
}

TEST(Db2ZosFetchedShape, TheHeaderKindPlacesTheShapeAndCarriesTheSrid) {
  TestRef ref;
  const char* wkt = "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))";
  const auto shape = transfer_form(ref.ref, wkt);
  // The kind 1 row carries 40 in its offset byte while its shape lies at 112, so a parser that
  // followed the byte would land in the filler. The kind 2 rows put the shape exactly where byte 5
  // points, once at 40 and once at 16.
  struct Case {
    const char* what;
    std::vector<unsigned char> value;
    bool query;
    bool read_srid;
    int rc;
    int32_t srid;
  } cases[] = {
      {"kind 1 at 112", with_header(1, 40, 112, 4326, shape), true, true, 0, 4326},
      {"kind 2 at byte 5's offset", with_header(2, 40, 40, 26912, shape), true, true, 0, 26912},
      {"kind 2, SRID known already", with_header(2, 16, 16, 26912, shape), true, false, 0, -1},
      {"another kind", with_header(3, 40, 112, 4326, shape), true, true, QO_FUNCTION_NOT_SUPPORTED, -1},
      {"kind 0", with_header(0, 40, 112, 4326, shape), true, true, QO_FUNCTION_NOT_SUPPORTED, -1},
      {"a layer stream's shape at 0", shape, false, false, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestShape out(ref.ref);
    // 7 is no SRID of the table and is not -1, so the check after the call shows that the parser
    // itself wrote the result, including the -1 for an SRID not asked for.
    int32_t srid = 7;
    ASSERT_EQ(vyr::db2::db_fetched_shape_parse(c.value.data(), c.value.size(), c.query, c.read_srid, out.s, &srid),
              c.rc);
    // Compared before the failing rows are skipped, because an unsupported kind must also leave -1
    // behind.
    EXPECT_EQ(srid, c.srid);
    if (c.rc) continue;
    // The shape went into the value compressed, so it is expanded before its text is compared. The
    // expected text is made from a second shape of the same WKT, which gives both sides the same
    // number format.
    ASSERT_EQ(MUB_feature_uncompress(1, out.s, nullptr), 0);
    EXPECT_EQ(out.wkt(), TestShape(ref.ref, wkt).wkt());
  }
}

// Each value breaks one bound. Cut to 4 bytes it has no byte 4, cut to 5 no byte 5, and cut to 10
// it keeps two of the SRID's four bytes. Offset 250 points beyond a value of 20 bytes, and the
// last case has a good header and offset but lacks the shape's final byte.
TEST(Db2ZosFetchedShape, EveryOffsetIsCheckedAgainstTheBytesFetched) {
  TestRef ref;
  const auto shape = transfer_form(ref.ref, "POINT (1 2)");
  const auto whole = with_header(2, 20, 20, 4326, shape);
  struct Case {
    const char* what;
    std::vector<unsigned char> value;
  } cases[] = {
      {"no kind byte", std::vector<unsigned char>(whole.begin(), whole.begin() + 4)},
      {"no offset byte", std::vector<unsigned char>(whole.begin(), whole.begin() + 5)},
      {"SRID cut short", std::vector<unsigned char>(whole.begin(), whole.begin() + 10)},
      {"offset past the end", with_header(2, 250, 20, 4326, {})},
      {"kind 1 shorter than 112 bytes", with_header(1, 0, 20, 4326, shape)},
      {"shape cut short", std::vector<unsigned char>(whole.begin(), whole.end() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestShape out(ref.ref);
    int32_t srid = 0;
    EXPECT_EQ(vyr::db2::db_fetched_shape_parse(c.value.data(), c.value.size(), true, true, out.s, &srid),
              QO_INVALID_SHAPE);
  }
}

}  // namespace

namespace {

// Through the scripted driver: a query stream's first shape fills the layer record's
// coordinate reference from the header's SRID; a stream asking for another SRID or
// another coordinate reference gets none of the shapes.
class Db2ZosFetchedShapes : public db2test::Db2OpenTest {
 protected:
  static constexpr const char* kShapeQuery = "SELECT ID, SHAPE FROM GIS.PARCELS";
  void SetUp() override {
    open_as("VYR", u"vyr");
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    const DB_STREAM_CALLER caller{u"VYR", "1_1"};
    ASSERT_EQ(DB_stream_init(&s_, inst_, &caller, &options), 0);
  }
  // Runs even when SetUp stopped early, hence the test of s_. DB_stream_free is followed by a free
  // of the DB_STREAM itself, and both come before the base teardown because the stream was made on
  // inst_.
  void TearDown() override {
    std::free(defs_);
    if (s_) {
      DB_stream_free(s_);
      std::free(s_);
    }
    Db2OpenTest::TearDown();
  }
  static void expect_query(const std::vector<unsigned char>& value) {
    auto& odbc = db2test::scripted_db2();
    odbc.expect(kShapeQuery);
    odbc.column("ID", SQL_INTEGER, 10, 0, false);
    odbc.column("SHAPE", -98, 1048576, 0, true);
    odbc.column_type_name("SHAPE", "DB2GSE.ST_POLYGON");
    // The string is built from the iterator range, which keeps the header's zero bytes; built from
    // a C string it would end at the first of them.
    odbc.row_bytes({"1", std::string(value.begin(), value.end())});
  }
  // Scripts the lookup of the reference named by the header. It is bound to 4326, so the value
  // given to expect_query must carry that SRID.
  static void expect_reference() {
    auto& odbc = db2test::scripted_db2();
    odbc.expect(
        " SELECT    x_offset,    y_offset,    x_scale,    z_offset,    z_scale,    m_offset,    m_scale,    definition  "
        "FROM GISDB.DB2GSE.ST_SPATIAL_REFERENCE_SYSTEMS  WHERE srs_id = ? ");
    odbc.binds({"4326"});
    odbc.row({"-1000", "-1000", "1000", "-1000", "1000", "-1000", "1000", "UNKNOWN"});
  }
  // Prepares, describes and executes the query, so the expected statements must be scripted before
  // the call. A failed ASSERT leaves this helper but not the test that called it.
  void start() {
    ASSERT_EQ(DB_stream_prepare_sql(s_, vyr::core::widen(kShapeQuery).c_str(), 0), 0);
    std::free(defs_);
    // Cleared after the free so that TearDown does not free the old array again if the describe
    // fails before it sets a new one.
    defs_ = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(s_, nullptr, &count_, &defs_, nullptr, nullptr), 0);
    ASSERT_EQ(count_, 2);
    ASSERT_EQ(DB_stream_execute_query(s_, -1, 0, nullptr, values_), 0);
  }
  DB_STREAM* s_ = nullptr;
  int16_t count_ = 0;
  DB_COLUMN_DEF* defs_ = nullptr;
  TestRef ref_;
  // Members are built in the order of declaration: the shape needs ref_, and values_ below takes
  // the addresses of id_ and of this shape. Keep that order.
  TestShape shape_{ref_.ref};
  int32_t id_ = 0;
  void* values_[2] = {&id_, shape_.s};
  int16_t ind_[2] = {};
};

// One stream serves two queries, closed between them. The first fetch must fill the shape and its
// reference, the second must fail on the header's kind.
TEST_F(Db2ZosFetchedShapes, TheHeaderSridGivesTheReferenceAndTheStreamFiltersHold) {
  const char* square = "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))";
  const auto value = with_header(1, 0, 112, 4326, transfer_form(ref_.ref, square));
  expect_query(value);
  expect_reference();
  start();
  ASSERT_EQ(DB_stream_fetch_row(s_, 0, values_, ind_, nullptr, nullptr), 0);
  EXPECT_EQ(ind_[1], DB_IND_VALUE);
  ASSERT_NE(shape_.s->coordref, nullptr);
  EXPECT_EQ(shape_.s->coordref->srid, 4326);
  ASSERT_EQ(MUB_feature_uncompress(1, shape_.s, nullptr), 0);
  EXPECT_EQ(shape_.wkt(), TestShape(ref_.ref, square).wkt());
  DB_stream_close(s_, 1, 0);

  // Kind 7 is neither 1 nor 2. The indicator still holds the value mark of the first fetch, so the
  // failing fetch has to set it to NULL itself.
  expect_query(with_header(7, 0, 112, 4326, transfer_form(ref_.ref, square)));
  start();
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values_, ind_, nullptr, nullptr), QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_EQ(ind_[1], DB_IND_NULL);
  DB_stream_close(s_, 1, 0);
}

TEST_F(Db2ZosFetchedShapes, AnotherSridIsNotTheCallers) {
  expect_query(with_header(2, 30, 30, 4326, transfer_form(ref_.ref, "POINT (1 2)")));
  expect_reference();
  // Set before the fetch, where the header's 4326 meets the filter's 3857. The row does hold a
  // shape, yet its indicator must read NULL.
  DB_stream_set_srid_filter(s_, 3857);
  start();
  EXPECT_EQ(DB_stream_fetch_row(s_, 0, values_, ind_, nullptr, nullptr), QO_COORDSYS_UNKNOWN);
  EXPECT_EQ(ind_[1], DB_IND_NULL);
}

}  // namespace
