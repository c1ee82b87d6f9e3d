// Our WKB and WKT checked against PostGIS in the test bed: PostGIS must read our
// forms as the same geometry, and we must read what PostGIS writes.
#include <libpq-fe.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cases.h"
#include "fixtures.h"

namespace {

// Opens a connection for each test from the PG* environment variables and passes the shared cases
// through PostGIS in both directions. query sends bytes as $1 and text as $2 and returns the
// columns of the first row as raw bytes, or nothing after a failure; read_back turns such bytes
// into our text or an error string. Without PGHOST or PGPORT a test fails, it is not skipped.
class PostGis : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("PGHOST") || std::getenv("PGPORT")) << "PG* variables not set: the test bed is not running";
    conn_ = PQconnectdb("");
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
  }
  void TearDown() override { if (conn_) PQfinish(conn_); }

  // Runs sql with one binary and one text parameter; results come back binary.
  std::vector<std::string> query(const char* sql, const std::vector<uint8_t>& bin,
                                 const std::string& text) {
    // An empty vector may give a null pointer here, which libpq sends as SQL NULL. The text
    // parameter ends at its zero byte; only the binary one needs its length.
    const char* values[2] = {reinterpret_cast<const char*>(bin.data()), text.c_str()};
    const int lengths[2] = {static_cast<int>(bin.size()), static_cast<int>(text.size())};
    const int formats[2] = {1, 0};
    PGresult* r = PQexecParams(conn_, sql, 2, nullptr, values, lengths, formats, 1);
    std::vector<std::string> out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      ADD_FAILURE() << sql << ": " << PQerrorMessage(conn_);
    } else {
      // Only row 0 is read, so sql must yield a row. Lengths are passed because WKB holds zero
      // bytes.
      for (int c = 0; c < PQnfields(r); ++c)
        out.emplace_back(PQgetvalue(r, 0, c), PQgetlength(r, 0, c));
    }
    PQclear(r);
    return out;
  }

  PGconn* conn_ = nullptr;
};

std::string read_back(KxCoordRef* ref, const std::string& bytes) {
  TestShape s(ref);
  int32_t rc = KxShapeFromWkb(reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int32_t>(bytes.size()), nullptr, s.s);
  return rc ? "<error " + std::to_string(rc) + ">" : s.wkt();
}

}  // namespace

TEST_F(PostGis, OurBinaryAndTextAreTheSameGeometryToPostGis) {
  TestRef r;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.wkt);
    TestShape s(r.ref, c.wkt);
    std::vector<uint8_t> wkb = s.wkb();
    std::string wkt = s.wkt();
    // The cast chain turns the boolean into the single character 1, readable although results come
    // back binary.
    auto row = query(
        "SELECT ST_AsEWKB(ST_GeomFromEWKB($1)), ST_AsEWKB(ST_GeomFromText($2)), "
        "ST_Equals(ST_GeomFromEWKB($1), ST_GeomFromText($2))::int::text::bytea",
        wkb, wkt);
    // A failed query gives an empty row, so this must stop the test before the indexing below.
    ASSERT_EQ(row.size(), 3u);
    // PostGIS writes back exactly our bytes, from our binary and from our text.
    EXPECT_EQ(row[0], std::string(wkb.begin(), wkb.end()));
    EXPECT_EQ(row[1], std::string(wkb.begin(), wkb.end()));
    EXPECT_EQ(row[2], "1");
  }
}

TEST_F(PostGis, WeReadWhatPostGisWrites) {
  TestRef r;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.wkt);
    // The unused column gives $1 a type, without which the server could not prepare the statement.
    // Neither an SRID nor big-endian XDR order may change the text we read.
    auto row = query(
        "SELECT ST_AsEWKB(g), ST_AsBinary(g), ST_AsEWKB(ST_SetSRID(g, 4326)), "
        "ST_AsEWKB(g, 'XDR') FROM (SELECT ST_GeomFromText($2) AS g, $1::bytea AS unused) q",
        {}, c.wkt);
    ASSERT_EQ(row.size(), 4u);
    for (const std::string& bytes : row) EXPECT_EQ(read_back(r.ref, bytes), c.wkt);
  }
}

TEST_F(PostGis, EmptyGeometriesFromPostGisAreNil) {
  TestRef r;
  for (const char* wkt : {"POINT EMPTY", "LINESTRING EMPTY", "POLYGON EMPTY", "MULTIPOINT EMPTY",
                          "MULTIPOLYGON Z EMPTY", "GEOMETRYCOLLECTION EMPTY"}) {
    SCOPED_TRACE(wkt);
    auto row = query("SELECT ST_AsEWKB(ST_GeomFromText($2)), $1::bytea", {}, wkt);
    ASSERT_EQ(row.size(), 2u);
    TestShape s(r.ref);
    ASSERT_EQ(KxShapeFromWkb(reinterpret_cast<const uint8_t*>(row[0].data()),
                             static_cast<int32_t>(row[0].size()), nullptr, s.s),
              0);
    EXPECT_EQ(KxShapeIsNil(s.s), 1);
  }
}
