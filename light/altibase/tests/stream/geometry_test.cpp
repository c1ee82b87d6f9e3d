// Shapes to Altibase geometry values and back: every kind a value holds, the kinds a
// multipart layer writes, values in the other byte order, values that do not hold
// together, and the fetch step of a row's geometry column.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ab_scripted.h"
#include "stream/ab_geometry.h"
#include "stream/ab_geometry_kit.h"
#include "vyr/layer_record.h"
#include "vyr/light/odbc/light_shapes.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

namespace {

using namespace vyr::altibase;

// What a shape is made of, in plane units.
struct Points {
  // The coordinates lie as x, y pairs, so the number of points is half the size.
  std::vector<double> xy;
  // The entries count points, not doubles: {0, 5} starts the second ring at xy[10]. For points the
  // list stays empty.
  std::vector<int32_t> parts;  // first point of each path or ring
};

// The layer and the feature share one coordinate reference, which the fixture owns. The read adds
// flags to layer_.eflags, so a test that reads more than once has to clear them itself when it
// checks them.
class AbGeometry : public abtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    stream_ = new_stream();
    KxCoordRefCreate(&ref_);
    ref_->description = static_cast<char*>(std::calloc(1, 1024));
    KxCoordRefSetOriginsUnits(ref_, -1000, -1000, 1000, 0, 1, 0, 1);
    ref_->srid = 0;
    // The fetch step converts rows for this layer id; the last test changes it to see the refusal.
    layer_.layer_id = LIGHT_STREAM_OWN_LAYER_ID;
    layer_.coordref = ref_;
    stream_->common.layer = &layer_;
    feature_.coordref = ref_;
  }
  void TearDown() override {
    // The kit handle and the geometry buffer hang on the stream, so they are released while it
    // still exists, and the release must reset all three fields.
    db_altibase_geometry_free(stream_);
    EXPECT_EQ(stream_->geometry_kit_handle, nullptr);
    EXPECT_EQ(stream_->geometry_buffer, nullptr);
    EXPECT_EQ(stream_->geometry_length, 0);
    // The stream only borrows these: the layer is a member of the fixture, and the column arrays
    // are locals of the fetch test that are gone by now.
    stream_->common.layer = nullptr;
    stream_->sql.column_data = nullptr;
    stream_->sql.lengths = nullptr;
    std::free(stream_);
    // The feature goes before the coordinate reference it points to.
    MUB_comp_feature_free(&feature_);
    std::free(ref_->description);
    // The description was allocated by the fixture and is freed by it, so the pointer is cleared
    // before the library releases the rest.
    ref_->description = nullptr;
    KxCoordRefFree(ref_);
    Scripted::TearDown();
  }
  // A working shape of the kind: 'p' points, 'l' lines, 'a' areas.
  KxShape make(char kind, const Points& p) {
    // The caller owns the shape and frees it with KxShapeFree. A failed generation is reported,
    // yet the shape is still returned.
    KxShape s = nullptr;
    EXPECT_EQ(KxShapeCreate(ref_, &s), 0);
    const int32_t n = int32_t(p.xy.size() / 2);
    int32_t rc = kind == 'p'   ? KxShapeGeneratePoint(n, p.xy.data(), nullptr, nullptr, s)
                 : kind == 'l' ? KxShapeGenerateLine(n, int32_t(p.parts.size()), p.parts.data(), p.xy.data(),
                                                     nullptr, nullptr, s)
                               : KxShapeGeneratePolygon(n, int32_t(p.parts.size()), p.parts.data(), p.xy.data(),
                                                        nullptr, nullptr, s);
    EXPECT_EQ(rc, 0) << kind;
    return s;
  }
  // This is a copy, so a test can damage the bytes without touching the stream's buffer.
  std::vector<uint8_t> written() const {
    return std::vector<uint8_t>(stream_->geometry_buffer, stream_->geometry_buffer + stream_->geometry_length);
  }
  int read(std::vector<uint8_t> value) {
    // The value is kept in a member, so its bytes outlive the call that reads them.
    value_ = std::move(value);
    // Each read starts from an emptied feature, and the reference is set again after the release
    // so that it does not depend on what the release leaves there.
    MUB_comp_feature_free(&feature_);
    feature_.coordref = ref_;
    return db_altibase_geometry_to_feature(stream_, value_.data(), int64_t(value_.size()), &layer_, &feature_);
  }
  // The points of the read shape, and its parts and rings.
  Points read_back(int32_t* parts = nullptr, int32_t* rings = nullptr) {
    Points p;
    const int32_t n = KxShapeGetNumPoints(&feature_);
    p.xy.resize(2 * size_t(n));
    const int32_t np = KxShapeGetNumParts(&feature_), nr = KxShapeGetNumSubParts(&feature_);
    // Both offset arrays have one entry more than their counts; ro is cut back to the ring starts
    // before it becomes p.parts.
    std::vector<int32_t> po(size_t(np) + 1), ro(size_t(nr) + 1);
    EXPECT_EQ(KxShapeGetAllPoints(&feature_, po.data(), ro.data(), p.xy.data(), nullptr, nullptr), 0);
    ro.resize(size_t(nr));
    p.parts = ro;
    if (parts) *parts = np;
    if (rings) *rings = nr;
    return p;
  }
  static uint16_t type_of(const std::vector<uint8_t>& v) {
    uint16_t t;
    // Copying the bytes avoids an unaligned access; the two leading bytes are the type, read in
    // the machine's own order.
    std::memcpy(&t, v.data(), 2);
    return t;
  }
  static double double_at(const std::vector<uint8_t>& v, size_t at) {
    double d;
    std::memcpy(&d, v.data() + at, 8);
    return d;
  }
  static std::vector<uint8_t> point_value(double x, double y) { return abtest::point_value(x, y); }

  DB_STREAM* stream_ = nullptr;
  KxCoordRef* ref_ = nullptr;
  QO_LAYER layer_{};
  COMPRESSED_FEATURE feature_{};
  std::vector<uint8_t> value_;
};

TEST_F(AbGeometry, PointIsFiftySixBytesWithItsCoordinatesAtForty) {
  KxShape s = make('p', {{12.5, -3.25}, {}});
  ASSERT_EQ(db_feature_to_altibase_geometry(stream_, s), 0);
  EXPECT_EQ(KxShapeGetType(s), 1) << "the caller's shape is left as it was";
  KxShapeFree(s);
  const std::vector<uint8_t> v = written();
  ASSERT_EQ(v.size(), 56u);
  EXPECT_EQ(type_of(v), kit::kPoint);
  // The third byte tells the byte order: 1 is what the build writes, 0 is the reverse order, and
  // other values such as 2 are refused.
  EXPECT_EQ(v[2], 1);
  EXPECT_EQ(double_at(v, 40), 12.5);
  // The y value fills bytes 48 to 55, which ends the value at 56.
  EXPECT_EQ(double_at(v, 48), -3.25);
  ASSERT_EQ(read(v), 0);
  EXPECT_EQ(layer_.eflags, 0x2);
  const Points back = read_back();
  EXPECT_EQ(back.xy, (std::vector<double>{12.5, -3.25}));
}

// Every kind written and read back: the value's type, its members, the points again and
// the layer flags the read adds.
TEST_F(AbGeometry, EveryShapeKindRoundTrips) {
  const std::vector<double> square = {0, 0, 0, 10, 10, 10, 10, 0, 0, 0};
  // The hole runs in the opposite direction to the square and lies inside it. Both rings have five
  // points, the last repeating the first.
  const std::vector<double> hole = {2, 2, 4, 2, 4, 4, 2, 4, 2, 2};
  auto cat = [](std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<double> far_square;
  // The shift of 20 in x and y puts the second square at 20 to 30, clear of the first, so it
  // becomes a polygon of its own and not a hole.
  for (size_t i = 0; i < square.size(); ++i) far_square.push_back(square[i] + 20);
  struct Case {
    const char* what;
    char kind;
    Points points;
    bool multipart_layer;
    uint16_t type;
    int32_t members;
    // The flags combine the kind with 0x40000 for several parts: 0x40004 is the 0x4 of a line plus
    // that bit.
    int32_t flags;
    // Every point of a multipoint counts as a ring of its own here, hence 3 for three points.
    int32_t rings;
  } cases[] = {
      {"line", 'l', {{0, 0, 5, 5, 10, 0}, {0}}, false, kit::kLineString, 1, 0x4, 1},
      {"polygon with a hole", 'a', {cat(square, hole), {0, 5}}, false, kit::kPolygon, 1, 0x10, 2},
      {"multipoint", 'p', {{1, 1, 2, 2, 3, 3}, {}}, false, kit::kMultiPoint, 3, 0x40002, 3},
      {"point on a multipart layer", 'p', {{7, 8}, {}}, true, kit::kMultiPoint, 1, 0x40002, 1},
      {"two lines", 'l', {{0, 0, 1, 1, 5, 5, 6, 7}, {0, 2}}, false, kit::kMultiLineString, 2, 0x40004, 2},
      {"line on a multipart layer", 'l', {{0, 0, 1, 1}, {0}}, true, kit::kMultiLineString, 1, 0x40004, 1},
      {"two polygons", 'a', {cat(square, far_square), {0, 5}}, false, kit::kMultiPolygon, 2, 0x40010, 2},
      {"area on a multipart layer", 'a', {square, {0}}, true, kit::kMultiPolygon, 1, 0x40010, 1},
  };
  for (const Case& c : cases) {
    // With 0x40000 on the layer, a shape of one part is also written as the multi kind, with one
    // member.
    layer_.eflags = c.multipart_layer ? 0x40000 : 0;
    KxShape s = make(c.kind, c.points);
    ASSERT_EQ(db_feature_to_altibase_geometry(stream_, s), 0) << c.what;
    KxShapeFree(s);
    std::vector<uint8_t> v = written();
    EXPECT_EQ(type_of(v), c.type) << c.what;
    // The write above left this handle on the stream, which keeps owning it, so it is not freed
    // here.
    kit::Handle* k = static_cast<kit::Handle*>(stream_->geometry_kit_handle);
    int32_t members = 0;
    // The kit is given v itself, so the member count and the read below work on the bytes as this
    // step leaves them.
    ASSERT_EQ(kit::normalise(k, v.data(), int64_t(v.size())), 0) << c.what;
    ASSERT_EQ(kit::member_count(k, v.data(), &members), 0);
    EXPECT_EQ(members, c.members) << c.what;
    // The flags are cleared so that the bit set for the write cannot pass for one the read added.
    layer_.eflags = 0;
    ASSERT_EQ(read(v), 0) << c.what;
    EXPECT_EQ(layer_.eflags, c.flags) << c.what;
    int32_t rings = 0;
    const Points back = read_back(nullptr, &rings);
    EXPECT_EQ(rings, c.rings) << c.what;
    // Sorting makes the check independent of the order in which the points return, such as another
    // starting point or direction of a ring. It compares the coordinate values alone, not how they
    // pair up.
    std::vector<double> sorted_in = c.points.xy, sorted_out = back.xy;
    std::sort(sorted_in.begin(), sorted_in.end());
    std::sort(sorted_out.begin(), sorted_out.end());
    EXPECT_EQ(sorted_out, sorted_in) << c.what;
  }
}

TEST_F(AbGeometry, PolygonHoleIsAnInteriorRingAndStaysOnePart) {
  const std::vector<double> xy = {0, 0, 0, 10, 10, 10, 10, 0, 0, 0, 2, 2, 4, 2, 4, 4, 2, 4, 2, 2};
  KxShape s = make('a', {xy, {0, 5}});
  ASSERT_EQ(db_feature_to_altibase_geometry(stream_, s), 0);
  KxShapeFree(s);
  std::vector<uint8_t> v = written();
  kit::Handle* k = static_cast<kit::Handle*>(stream_->geometry_kit_handle);
  int32_t holes = -1;
  ASSERT_EQ(kit::interior_ring_count(k, v.data(), &holes), 0);
  EXPECT_EQ(holes, 1);
  ASSERT_EQ(read(v), 0);
  int32_t parts = 0, rings = 0;
  read_back(&parts, &rings);
  EXPECT_EQ(parts, 1) << "the hole belongs to its exterior ring";
  EXPECT_EQ(rings, 2);
}

TEST_F(AbGeometry, NilShapeIsRefusedAndAnEmptyValueReadsAsNil) {
  KxShape s = nullptr;
  // A shape that was created but never given points is nil.
  ASSERT_EQ(KxShapeCreate(ref_, &s), 0);
  EXPECT_EQ(db_feature_to_altibase_geometry(stream_, s), QO_NIL_SHAPE_NOT_ALLOWED);
  KxShapeFree(s);
  std::vector<uint8_t> empty = point_value(0, 0);
  // An empty value is the 40 bytes that come before a point's coordinates, so the point is cut
  // there and its type and size are rewritten to match.
  empty.resize(40);
  const uint16_t type = kit::kEmptyGeometry;
  const uint32_t size = 40;
  std::memcpy(&empty[0], &type, 2);
  std::memcpy(&empty[4], &size, 4);
  ASSERT_EQ(read(empty), 0);
  EXPECT_EQ(KxShapeIsNil(&feature_), 1);
  EXPECT_EQ(layer_.eflags, 0);
}

TEST_F(AbGeometry, OtherByteOrderIsReadAndABadOrderIsLogged) {
  std::vector<uint8_t> big = point_value(1.5, -2);
  big[2] = 0;
  std::reverse(big.begin(), big.begin() + 2);
  std::reverse(big.begin() + 4, big.begin() + 8);
  // After the two-byte type and the four-byte size, the remaining 48 bytes are reversed as six
  // doubles, the last two being x and y.
  for (size_t at = 8; at < 56; at += 8) std::reverse(big.begin() + long(at), big.begin() + long(at) + 8);
  ASSERT_EQ(read(big), 0);
  EXPECT_EQ(read_back().xy, (std::vector<double>{1.5, -2}));

  std::vector<uint8_t> bad = point_value(1, 1);
  bad[2] = 2;
  EXPECT_EQ(read(bad), QO_FAILURE);
  EXPECT_NE(log_text().find("Altibase Spatial Error: (-1) byte order not valid\n"), std::string::npos) << log_text();
}

// Kinds that are no shape, and values whose sizes lie: refused before a byte outside the
// value is read.
TEST_F(AbGeometry, ValuesThatAreNoShapeOrDoNotHoldTogetherAreRefused) {
  // Only the type changes; the size and the bytes stay those of a good point, so the refusal can
  // come from the type alone.
  auto with_type = [&](uint16_t type) {
    std::vector<uint8_t> v = point_value(1, 1);
    std::memcpy(&v[0], &type, 2);
    return v;
  };
  EXPECT_EQ(read(with_type(kit::kCollection)), QO_INVALID_SHAPE_TYPE);
  EXPECT_EQ(read(with_type(kit::kEmpty)), QO_INVALID_SHAPE_TYPE);
  EXPECT_EQ(read(with_type(1234)), QO_INVALID_SHAPE_TYPE);
  std::vector<uint8_t> short_point = point_value(1, 1);
  short_point.resize(48);
  // The size field agrees with the 48 bytes passed, so what fails is the point's own minimum: its
  // y value is missing.
  const uint32_t lie = 48;
  std::memcpy(&short_point[4], &lie, 4);
  EXPECT_EQ(read(short_point), QO_FAILURE) << "a point shorter than 56 bytes";
  std::vector<uint8_t> oversized = point_value(1, 1);
  // Here the value claims 5000 bytes although 56 are passed.
  const uint32_t big = 5000;
  std::memcpy(&oversized[4], &big, 4);
  EXPECT_EQ(read(oversized), QO_FAILURE) << "a size beyond the fetched bytes";
  // A line string claiming more points than it holds.
  KxShape s = make('l', {{0, 0, 1, 1}, {0}});
  ASSERT_EQ(db_feature_to_altibase_geometry(stream_, s), 0);
  KxShapeFree(s);
  std::vector<uint8_t> line = written();
  // The number of points stands at byte 40. A million of them would need 16,000,000 bytes, while
  // the size field still tells the true, much smaller length.
  const uint32_t many = 1000000;
  std::memcpy(&line[40], &many, 4);
  EXPECT_EQ(read(line), QO_FAILURE);
  // The line still carries its false count, yet the answer is about the pointer, so the pointers
  // are checked before the value.
  EXPECT_EQ(db_altibase_geometry_to_feature(stream_, line.data(), int64_t(line.size()), &layer_, nullptr),
            QO_INVALID_POINTER);
  EXPECT_EQ(db_altibase_geometry_to_feature(stream_, line.data(), int64_t(line.size()), nullptr, &feature_),
            QO_INVALID_POINTER);
}

TEST_F(AbGeometry, ARingTheShapeLibraryRefusesIsGeneratedClean) {
  // A bow tie: its ring crosses itself.
  const double ring[] = {0, 0, 2, 2, 2, 0, 0, 2, 0, 0};
  // The value is built with the kit directly, because make() would need the shape library to
  // accept the ring first. This handle is the test's own and is freed here.
  kit::Handle* k = nullptr;
  ASSERT_EQ(kit::create_handle(&k), 0);
  std::vector<uint8_t> r(400), v(400);
  int64_t size = 0;
  ASSERT_EQ(kit::create_linear_ring(k, r.data(), int64_t(r.size()), 5, ring, &size), 0);
  const uint8_t* rings[] = {r.data()};
  ASSERT_EQ(kit::create_polygon(k, v.data(), int64_t(v.size()), 1, rings, 0, &size), 0);
  kit::free_handle(k);
  // The buffers were larger than needed, and only the bytes the kit reports belong to the value.
  v.resize(size_t(size));
  KxShape direct = nullptr;
  ASSERT_EQ(KxShapeCreate(ref_, &direct), 0);
  const int32_t first = 0;
  // This is the control: the library refuses the ring as it stands, so the read below succeeds
  // only by generating it another way.
  EXPECT_NE(KxShapeGeneratePolygon(5, 1, &first, ring, nullptr, nullptr, direct), 0);
  KxShapeFree(direct);
  ASSERT_EQ(read(v), 0);
  EXPECT_EQ(layer_.eflags, 0x10);
  // Cleaning may change the number of points, as the ring crosses itself at (1, 1), so the test
  // asks only that some remain.
  EXPECT_GT(KxShapeGetNumPoints(&feature_), 0);
}

TEST_F(AbGeometry, FetchStepConvertsTheRowOnTheStreamsOwnLayerOnly) {
  std::vector<uint8_t> row = point_value(3, 4);
  SQLLEN lengths[1] = {SQLLEN(row.size())};
  // The arrays stand in for a fetched row of one column, and the stream reads the value through
  // them without a copy made here.
  void* data[1] = {row.data()};
  stream_->sql.column_data = data;
  stream_->sql.lengths = lengths;
  stream_->spatial_column_index = 0;
  stream_->spatial_shape = &feature_;
  // Three different SRIDs show which one is used: the reference goes from -1 to the filter's 0,
  // and the stream's 77 takes no part.
  stream_->srid = 77;
  ref_->srid = -1;
  stream_->sql.srid_filter = 0;  // the unknown system: no query
  ASSERT_EQ(db_copy_feature_row(stream_), 0);
  EXPECT_EQ(ref_->srid, 0);
  EXPECT_EQ(stream_->srid, 77) << "the stream's SRID is left as it was";
  EXPECT_EQ(feature_.coordref, ref_);
  EXPECT_EQ(read_back().xy, (std::vector<double>{3, 4}));
  // The value's own size field still says 56, so the shorter fetched length is what stops the
  // read.
  lengths[0] = 20;
  EXPECT_EQ(db_copy_feature_row(stream_), QO_FAILURE) << "the fetched length bounds the value";
  // The length is still the bad one, but the answer changes, so the layer is checked before the
  // value is looked at.
  layer_.layer_id = 5;
  EXPECT_EQ(db_copy_feature_row(stream_), QO_FUNCTION_NOT_SUPPORTED);
}

}  // namespace
