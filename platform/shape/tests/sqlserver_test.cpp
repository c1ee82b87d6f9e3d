// SQL Server's geometry and geography serialisation: published example bytes, round
// trips of every kind, and refusal of damaged values.
#include <vector>

#include "cases.h"
#include "fixtures.h"

namespace {

// Asks for the size first, then writes into a buffer of exactly that many bytes. The expectations
// record a failure without stopping, so the caller still gets a vector to compare.
std::vector<uint8_t> serialise(const COMPRESSED_FEATURE* s, int32_t srid, int32_t kind) {
  int32_t size = 0;
  EXPECT_EQ(KxShapeGetSqlServerSize(s, kind, &size), 0);
  std::vector<uint8_t> out(size);
  EXPECT_EQ(KxShapeToSqlServer(s, srid, kind, size, &size, out.data()), 0);
  return out;
}

}  // namespace

TEST(SqlServerForm, PublishedBytesOfAPointAndASegment) {
  TestRef r;
  TestShape p(r.ref, "POINT (3 4)");
  const std::vector<uint8_t> point = {0, 0, 0, 0, 1, 0x0c, 0, 0, 0, 0, 0, 0, 0x08, 0x40,
                                      0, 0, 0, 0, 0, 0, 0x10, 0x40};
  EXPECT_EQ(serialise(p.s, 0, KX_SQLSERVER_GEOMETRY), point);
  // Geography keeps latitude first.
  std::vector<uint8_t> geog = serialise(p.s, 4326, KX_SQLSERVER_GEOGRAPHY);
  const std::vector<uint8_t> lat_first = {0xe6, 0x10, 0, 0, 1, 0x0c, 0, 0, 0, 0, 0, 0, 0x10, 0x40,
                                          0, 0, 0, 0, 0, 0, 0x08, 0x40};
  EXPECT_EQ(geog, lat_first);
  TestShape seg(r.ref, "LINESTRING (0 0, 1 1)");
  std::vector<uint8_t> s = serialise(seg.s, 0, KX_SQLSERVER_GEOMETRY);
  // Six bytes come before the coordinates, then two points of two 8-byte doubles: 6 + 32 = 38. A
  // single segment therefore carries no point count and no figure or shape table.
  ASSERT_EQ(s.size(), 6u + 32u);
  EXPECT_EQ(s[5], 0x14);
}

TEST(SqlServerForm, EveryKindRoundTripsInBothKinds) {
  TestRef r;
  for (int32_t kind : {KX_SQLSERVER_GEOMETRY, KX_SQLSERVER_GEOGRAPHY}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.wkt) + " kind " + std::to_string(kind));
      TestShape a(r.ref, c.wkt);
      std::vector<uint8_t> bytes = serialise(a.s, 2056, kind);
      TestShape b(r.ref);
      int32_t srid = 0;
      ASSERT_EQ(KxShapeFromSqlServer(bytes.data(), static_cast<int32_t>(bytes.size()), kind, &srid, b.s), 0);
      EXPECT_EQ(srid, 2056);
      // Equal text in both kinds means the reader undoes geography's axis swap.
      EXPECT_EQ(b.wkt(), c.wkt);
      // Each proper prefix, from no bytes up to all but the last, must be refused. Each gets a
      // fresh target shape, and the null srid shows that this output is optional.
      for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        TestShape t(r.ref);
        EXPECT_NE(KxShapeFromSqlServer(cut.data(), static_cast<int32_t>(n), kind, nullptr, t.s), 0) << n;
      }
    }
  }
}

TEST(SqlServerForm, EmptyAndDamagedValues) {
  TestRef r;
  TestShape nil(r.ref, "POINT EMPTY");
  std::vector<uint8_t> empty = serialise(nil.s, 0, KX_SQLSERVER_GEOMETRY);
  TestShape back(r.ref);
  ASSERT_EQ(KxShapeFromSqlServer(empty.data(), static_cast<int32_t>(empty.size()), 1, nullptr, back.s), 0);
  EXPECT_EQ(KxShapeIsNil(back.s), 1);

  TestShape poly(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0), (2 2, 4 2, 4 4, 2 4, 2 2))");
  std::vector<uint8_t> good = serialise(poly.s, 0, KX_SQLSERVER_GEOMETRY);
  // Srid, version, properties, point count, then ten points of 16 bytes (two rings of five) make
  // 170. After the 4-byte count each figure takes 5 bytes, one attribute byte and a 4-byte point
  // offset, so the two offsets start at 175 and 180.
  const size_t figures = 4 + 1 + 1 + 4 + 10 * 16;  // offset of the figure count
  struct Damage { size_t at; uint8_t value; int32_t code; };
  for (const Damage& d : {Damage{4, 3, KX_UNSUPPORTED},           // version
                          Damage{5, 0x40, KX_CORRUPT},            // unknown property bit
                          Damage{figures + 4 + 1, 9, KX_CORRUPT},  // first figure not at 0
                          Damage{figures + 4 + 5 + 1, 0, KX_CORRUPT},  // figures out of order
                          Damage{good.size() - 1, 9, KX_CORRUPT}}) {  // shape type
    // Each copy differs from the good bytes in one place, so the code answered belongs to that
    // byte alone.
    std::vector<uint8_t> bad = good;
    bad[d.at] = d.value;
    TestShape t(r.ref);
    EXPECT_EQ(KxShapeFromSqlServer(bad.data(), static_cast<int32_t>(bad.size()), 1, nullptr, t.s), d.code)
        << d.at;
  }
  TestShape t(r.ref);
  // The undamaged bytes again, so only the kind argument can cause this refusal.
  EXPECT_EQ(KxShapeFromSqlServer(good.data(), static_cast<int32_t>(good.size()), 2, nullptr, t.s),
            KX_INVALID_SHAPE_TYPE);
}
