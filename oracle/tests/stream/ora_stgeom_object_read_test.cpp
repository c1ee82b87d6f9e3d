// ST_Geometry values fetched whole, as objects, over the scripted Oracle client: a table
// no layer registers hands out each row's shape from the object's attributes and its
// points BLOB; the points of a batch come in one array read, longer ones read again
// whole; a failed array read fails the rows it was to fill; the first row's srid gives
// the reference, which later rows must keep.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "layers/ora_stgeom_srids.h"
#include "stream/ora_stgeom_objects.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_fetch.h"
#include "stream/ora_stream_sql.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace ora_stgeom_object_read_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

constexpr const char* kQuery = "SELECT NAME, SHAPE FROM SCOTT.PARCELS";
constexpr const char* kSpref =
    "SELECT cs_id,x_offset,y_offset,xyunits,z_offset,z_scale,m_offset,m_scale,definition FROM "
    "VYR.st_spatial_references WHERE srid = :srid";

class OraStgeomObjectReadTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    inst.st_owner = u"VYR";
    inst.st_release_read = 1;
    inst.dbms_release = 15;
    inst.stgeom_srid_coordref = &db_stgeom_srid_coordref;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 2;
    options.shapeptsbufsize = 200;  // 100 bytes a row: longer points are read again
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    // Plane = system / 10 + 100, as the srid's row says.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, 100, 100, 10, 0, 1, 0, 1), 0);
    shape.coordref = ref;
  }
  void TearDown() override {
    DB_stream_close(stream, 1, 1);
    DB_stream_free(stream);
    std::free(stream);
    MUB_comp_feature_free(&shape);
    for (KxShape s : made) KxShapeFree(s);
    KxCoordRefFree(ref);
    OraInstanceTest::TearDown();
  }
  // A new stream, and with it a layer of its own for the next query.
  void restart() {
    DB_stream_close(stream, 1, 1);
    DB_stream_free(stream);
    std::free(stream);
    stream = nullptr;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 2;
    options.shapeptsbufsize = 200;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  }
  // A shape's stored points and envelope in plane units.
  std::string stored(const char* wkt, double env[4]) {
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref, &s), 0);
    int32_t kind = -1;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
    EXPECT_EQ(KxsNvelop(s), 0);
    EXPECT_EQ(MUB_feature_compress(s, 0x4000000 | 0x14), 0);
    made.push_back(s);
    const int64_t sys[4] = {s->minx, s->miny, s->maxx, s->maxy};
    EXPECT_EQ(KxsEnvelopeToPlane(ref, sys, env), 0);
    return std::string(reinterpret_cast<const char*>(s->data), size_t(s->data_size));
  }
  static std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
  }
  static std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
  }
  // An ST_GEOMETRY value's text: entity, numpts, envelope, no z or m, area, len, srid, points.
  static std::string value(int entity, int numpts, const double* env, const char* srid, const std::string& points,
                           double len = 1) {
    std::string v = "VYR.ST_GEOMETRY(" + std::to_string(entity) + ", " + std::to_string(numpts);
    for (int k = 0; k < 4; ++k) v += ", " + (env ? num(env[k]) : std::string("0"));
    v += ", NULL, NULL, -1, -1, 0, " + num(len) + ", " + srid + ", " + (points.empty() ? "NULL" : "'" + hex(points) + "'") + ")";
    return v;
  }
  // The query over the rows given; the describe gives the stream a layer of its own.
  void query(const std::vector<std::pair<const char*, std::string>>& rows) {
    script.expect(kQuery);
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NTY, 0);
    script.column_object("ST_GEOMETRY", "VYR");
    for (const auto& r : rows) script.row({r.first, r.second.empty() ? nullptr : r.second.c_str()});
    ASSERT_EQ(DB_stream_prepare_sql(stream, u"SELECT NAME, SHAPE FROM SCOTT.PARCELS", 0), 0) << script.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
    std::free(defs);
    ASSERT_NE(stream->common.layer, nullptr);
    EXPECT_EQ(stream->common.layer->layer_id, -1);
  }
  // The srid's spatial reference, asked once when the first value comes.
  void expect_spref(const char* srid) {
    script.expect(kSpref);
    script.binds({std::string(":srid 3/4=") + srid});
    script.row({"0", "100", "100", "10", "0", "1", "0", "1", nullptr});
  }
  int next_row() {
    std::memset(name, 0, sizeof name);
    void* values[2] = {name, &shape};
    return DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
  }
  std::string handed_out() const { return std::string(reinterpret_cast<const char*>(shape.data), size_t(shape.data_size)); }
  void expect_envelope(const double* want) {
    double env[4];
    const int64_t sys[4] = {shape.minx, shape.miny, shape.maxx, shape.maxy};
    ASSERT_EQ(KxsEnvelopeToPlane(stream->common.layer->coordref, sys, env), 0);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(env[k], want[k]) << k;
  }

  DB_STREAM* stream = nullptr;
  KxCoordRef* ref = nullptr;
  COMPRESSED_FEATURE shape{};
  std::vector<KxShape> made;
  VYRWCHAR name[41] = {};
  int16_t indicators[2] = {};
};

// Every row as stored: batches read by one array read (a value longer than a row's
// buffer read again whole), NULL and empty values as NULL shapes, entity 257 without
// points still present, and the rows after a NULL one read a value at a time.
TEST_F(OraStgeomObjectReadTest, ShapesAsStoredInBothReadsAndNullOrEmptyValues) {
  double sq[4], ln[4], big[4], mp[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  const std::string line = stored("LINESTRING (101 102, 150 160, 190 101)", ln);
  std::string zigzag = "LINESTRING (100 100";
  for (int k = 1; k <= 60; ++k) zigzag += ", " + std::to_string(100 + k) + " " + std::to_string(k % 2 ? 1100 : 100);
  const std::string large = stored((zigzag + ")").c_str(), big);
  ASSERT_GT(large.size(), 100u);
  const std::string multi = stored("MULTIPOINT ((110 110), (130 140))", mp);
  const double zero[4] = {0, 0, 0, 0};
  query({{"Square", value(8, 5, sq, "300001", square)},
         {"Line", value(4, 3, ln, "300001", line)},
         {"Zigzag", value(4, 61, big, "300001", large)},
         {"Multi", value(257, 0, mp, "300001", multi, 0)},
         {"Null", ""},
         {"Empty", value(16, 0, zero, "300001", "", 0)},
         {"Again", value(8, 5, sq, "300001", square)}});
  expect_spref("300001");
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  EXPECT_EQ(script.handle_attributes(db_stream_query_statement(stream)->defines[1]), "prefetch=4000 length=1");
  struct Want {
    const char* name;
    const std::string* points;
    const double* env;
    int32_t numpts, entity;
  } want[] = {{"Square", &square, sq, 5, 8},    {"Line", &line, ln, 3, 4},   {"Zigzag", &large, big, 61, 4},
              {"Multi", &multi, mp, 0, 257},    {"Null", nullptr, nullptr, 0, 0},  {"Empty", nullptr, nullptr, 0, 0},
              {"Again", &square, sq, 5, 8}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    ASSERT_EQ(next_row(), 0) << script.faults();
    EXPECT_EQ(vyr::core::utf16_to_utf8(name), w.name);
    if (!w.points) {
      EXPECT_EQ(indicators[1], DB_IND_NULL);
      continue;
    }
    EXPECT_EQ(indicators[1], DB_IND_VALUE);
    EXPECT_EQ(handed_out(), *w.points);
    EXPECT_EQ(shape.numofpts, w.numpts);
    EXPECT_EQ(shape.entity, w.entity);
    expect_envelope(w.env);
  }
  EXPECT_EQ(next_row(), QO_NO_MORE_ROWS);
  EXPECT_EQ(stream->common.layer->coordref->srid, 300001);
  EXPECT_EQ(script.faults(), "");
}

// A failed array read fails every row it was to fill (-51, the DBMS error in the
// stream), never handing out a shape from a buffer it did not fill.
TEST_F(OraStgeomObjectReadTest, AFailedArrayReadFailsTheBatchsRows) {
  double sq[4], ln[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  const std::string line = stored("LINESTRING (101 102, 150 160, 190 101)", ln);
  query({{"Square", value(8, 5, sq, "300001", square)}, {"Line", value(4, 3, ln, "300001", line)}});
  expect_spref("300001");
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
  script.lob_array_read_fails(22275, "invalid LOB locator specified");
  EXPECT_EQ(next_row(), QO_DB_IO_ERROR);
  EXPECT_EQ(next_row(), QO_DB_IO_ERROR);
  EXPECT_EQ(shape.data_size, 0);
  EXPECT_EQ(script.faults(), "");
}

// The first value's srid is the reference's; a later value in another srid is refused
// (-138), one without a srid too (-142). Before Oracle 11.1 no prefetch is set.
TEST_F(OraStgeomObjectReadTest, LaterRowsKeepTheFirstRowsSrid) {
  inst.dbms_release = 14;
  double sq[4];
  const std::string square = stored("POLYGON ((110 110, 120 110, 120 120, 110 120, 110 110))", sq);
  struct Case {
    const char* srid;
    int32_t want;
  } cases[] = {{"300001", 0}, {"300002", QO_COORDREF_MISMATCH}, {"NULL", QO_COORDSYS_UNKNOWN}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.srid);
    restart();
    query({{"First", value(8, 5, sq, "300001", square)}, {"Second", value(8, 5, sq, k.srid, square)}});
    expect_spref("300001");
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0) << script.faults();
    EXPECT_EQ(script.handle_attributes(db_stream_query_statement(stream)->defines[1]), "");
    ASSERT_EQ(next_row(), 0);
    EXPECT_EQ(handed_out(), square);
    EXPECT_EQ(next_row(), k.want);
    EXPECT_EQ(script.faults(), "");
  }
}

}  // namespace ora_stgeom_object_read_test
