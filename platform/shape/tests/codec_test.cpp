// Text and binary forms: round trips for every kind and dimension, and refusal of
// malformed, truncated or corrupt input.
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "vyr/shape/errors.h"

// Checks that shapes survive the trip from text to shape to binary and back, and that bad input
// gives an error code and a nil shape. Most tests walk the shared table of cases, building one
// shape from text and a second from the first one's binary form, then comparing text, counts and
// dimension flags. Others feed hand-made bytes for forms that the table does not hold. The last
// two tests run many writes or reads on one thread, so that state carried from one call to the
// next would show up as a wrong result.
TEST(ShapeCodec, EveryKindRoundTripsThroughTextAndBinary) {
  TestRef r;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.wkt);
    TestShape a(r.ref, c.wkt);
    EXPECT_EQ(KxShapeGetType(a.s), c.kind);
    EXPECT_EQ(KxShapeGetNumPoints(a.s), c.points);
    EXPECT_EQ(KxShapeGetNumParts(a.s), c.parts);
    EXPECT_EQ(KxShapeGetNumSubParts(a.s), c.subparts);
    EXPECT_EQ(a.wkt(), c.wkt);
    std::vector<uint8_t> wkb = a.wkb();
    TestShape b(r.ref);
    int32_t type = 0;
    ASSERT_EQ(KxShapeFromWkb(wkb.data(), static_cast<int32_t>(wkb.size()), &type, b.s), 0);
    // Folds the shape kind into the binary type number: the low byte picks the family and a kind
    // above 256 adds 3. For 264 the low byte is 8, neither 1 nor 2, and the kind is above 256, so
    // 6 is expected; a plain 8 gives 3.
    EXPECT_EQ(type, (c.kind & 0xff) == 1 ? (c.kind > 256 ? 4 : 1)
                    : (c.kind & 0xff) == 2 ? (c.kind > 256 ? 5 : 2) : (c.kind > 256 ? 6 : 3));
    EXPECT_EQ(b.wkt(), c.wkt);
    // Compared with the first shape because the table has no column for dimensions.
    EXPECT_EQ(KxShapeIs3D(b.s), KxShapeIs3D(a.s));
    EXPECT_EQ(KxShapeIsMeasured(b.s), KxShapeIsMeasured(a.s));
  }
}

// Cuts each binary form at every length from one byte to one short of complete. Each proper prefix
// must fail, since a form carries its own counts and a reader that stopped early would return a
// partial shape.
TEST(ShapeCodec, BinaryReaderRefusesEveryTruncationAndCorruption) {
  TestRef r;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.wkt);
    TestShape a(r.ref, c.wkt);
    std::vector<uint8_t> wkb = a.wkb();
    for (size_t n = 1; n < wkb.size(); ++n) {
      // Copy into an exact-size buffer so that an over-read shows up under sanitizers.
      std::vector<uint8_t> cut(wkb.begin(), wkb.begin() + n);
      TestShape b(r.ref);
      EXPECT_NE(KxShapeFromWkb(cut.data(), static_cast<int32_t>(n), nullptr, b.s), 0) << n;
      // A refused read must leave the target nil, not half filled.
      EXPECT_EQ(KxShapeIsNil(b.s), 1);
    }
    std::vector<uint8_t> bad = wkb;
    // The first byte names the byte order, 0 for big-endian and 1 for little-endian, so 7 is
    // neither. The rest stays valid, which ties the refusal to this byte alone.
    bad[0] = 7;
    TestShape b(r.ref);
    EXPECT_EQ(KxShapeFromWkb(bad.data(), static_cast<int32_t>(bad.size()), nullptr, b.s),
              KX_BAD_BYTE_ORDER);
  }
  // A count far beyond the bytes present is refused before anything is allocated.
  const uint8_t huge[] = {1, 2, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0};
  TestShape b(r.ref);
  // The count reads as 0x7fffffff points of 16 bytes each, while only four bytes follow it.
  EXPECT_EQ(KxShapeFromWkb(huge, sizeof huge, nullptr, b.s), KX_TRUNCATED);
}

// Feeds three spellings of a point that differ in how the header is laid out. The ISO form adds
// 1000 to the type for heights, so 0x03e9 is 1001. The EWKB form sets the bit 0x20000000 in the
// type word and puts four bytes of SRID before the coordinates; a reader that did not skip them
// would take 4326 as part of x.
TEST(ShapeCodec, BinaryReaderAcceptsBigEndianIsoAndSridForms) {
  TestRef r;
  struct Form { std::vector<uint8_t> bytes; const char* wkt; };
  const Form forms[] = {
      // big-endian point (1 2)
      {{0, 0, 0, 0, 1, 0x3f, 0xf0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0}, "POINT (1 2)"},
      // ISO point Z (type 1001), little-endian (1 2 3)
      {{1, 0xe9, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0,
        0, 0x08, 0x40},
       "POINT Z (1 2 3)"},
      // EWKB with SRID 4326 (1 2)
      {{1, 1, 0, 0, 0x20, 0xe6, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f, 0, 0, 0, 0, 0, 0, 0,
        0x40},
       "POINT (1 2)"},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.wkt);
    TestShape b(r.ref);
    ASSERT_EQ(KxShapeFromWkb(f.bytes.data(), static_cast<int32_t>(f.bytes.size()), nullptr, b.s), 0);
    EXPECT_EQ(b.wkt(), f.wkt);
  }
}

// An empty shape keeps neither its kind nor its dimensions, so every row here ends up nil with
// type 0, even POLYGON Z. Writing it as text therefore needs a type from the caller.
TEST(ShapeCodec, EmptyGeometriesAreNilAndNeedATextType) {
  TestRef r;
  for (const char* wkt : {"POINT EMPTY", "LINESTRING EMPTY", "POLYGON Z EMPTY",
                          "MULTIPOLYGON EMPTY", "GEOMETRYCOLLECTION EMPTY"}) {
    SCOPED_TRACE(wkt);
    TestShape a(r.ref, wkt);
    EXPECT_EQ(KxShapeIsNil(a.s), 1);
    EXPECT_EQ(KxShapeGetType(a.s), 0);
    char buf[64];
    // Type 0 leaves the choice to the shape, which a nil shape cannot make, so the writer answers
    // with a code of its own.
    EXPECT_EQ(KxShapeToText(a.s, 0, sizeof buf - 1, buf), KX_NEED_TEXT_TYPE);
    std::vector<uint8_t> wkb = a.wkb();  // an empty collection
    TestShape b(r.ref);
    ASSERT_EQ(KxShapeFromWkb(wkb.data(), static_cast<int32_t>(wkb.size()), nullptr, b.s), 0);
    EXPECT_EQ(KxShapeIsNil(b.s), 1);
  }
  TestShape nil(r.ref, "POINT EMPTY");
  struct Typed { int32_t type; const char* text; };
  // The type argument picks both kind and dimensions: 4 and 7 both write POINT, but only 7 adds
  // ZM.
  for (const Typed& t : {Typed{4, "POINT EMPTY"}, Typed{7, "POINT ZM EMPTY"},
                         Typed{21, "MULTILINESTRING M EMPTY"}, Typed{26, "MULTIPOLYGON Z EMPTY"}})
    EXPECT_EQ(nil.wkt(t.type), t.text);
}

// Separates text that cannot be parsed from text that parses but describes an impossible shape.
// POINT Z with two numbers breaks the grammar, while a line of one point is well formed and fails
// on its point count. Callers can tell these apart by code, so a change in check order may change
// the answer.
TEST(ShapeCodec, MalformedTextIsRefusedWithACode) {
  TestRef r;
  struct Bad { const char* wkt; int32_t code; };
  const Bad bad[] = {
      {"", KX_BAD_TEXT},
      {"CIRCLE (1 2)", KX_BAD_TEXT},
      {"POINT (1)", KX_BAD_TEXT},
      {"POINT (1 2", KX_BAD_TEXT},
      {"POINT (1 2) trailing", KX_BAD_TEXT},
      {"POINT Z (1 2)", KX_BAD_TEXT},
      {"LINESTRING (1 2)", KX_TOO_FEW_POINTS},
      {"POLYGON ((0 0, 1 1, 0 0))", KX_RING_TOO_FEW_POINTS},
      {"POINT (nan 2)", KX_BAD_TEXT},
      {"POINT (-2000 0)", KX_COORD_OUT_OF_BOUNDS},  // below the false origin
      {"GEOMETRYCOLLECTION (POINT (1 2))", KX_INVALID_SHAPE_TYPE},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.wkt);
    TestShape s(r.ref);
    EXPECT_EQ(KxShapeFromText(0, b.wkt, nullptr, s.s), b.code);
    EXPECT_EQ(KxShapeIsNil(s.s), 1);
  }
}

// Both writers get less room than the shape needs. The text writer must leave an empty string
// rather than a cut one, and the binary writer must still report the full length so that a caller
// can allocate and try again.
TEST(ShapeCodec, TextAndBinaryWritersRefuseShortBuffers) {
  TestRef r;
  TestShape a(r.ref, "LINESTRING (0 0, 1 1)");
  char text[8];
  // The length passed is one less than the array, which leaves a byte over for the terminator.
  EXPECT_EQ(KxShapeToText(a.s, 0, sizeof text - 1, text), KX_BUFFER_TOO_SMALL);
  EXPECT_EQ(text[0], 0);
  uint8_t wkb[10];
  int32_t len = 0;
  EXPECT_EQ(KxShapeToWkb(a.s, sizeof wkb, &len, wkb), KX_BUFFER_TOO_SMALL);
  // One byte of order, four of type, four of count and two points of 16 bytes: 1 + 4 + 4 + 32 =
  // 41.
  EXPECT_EQ(len, 41);  // the size needed
}

// The requested type word, not the stored shape, decides the written form, as long as the family
// agrees and no part would be lost.
TEST(ShapeCodec, TypeWordChoosesMultiAndDimensionsOnWrite) {
  TestRef r;
  TestShape a(r.ref, "POLYGON ((0 0, 0 1, 1 1, 0 0))");
  std::vector<uint8_t> buf(256);
  int32_t size = 0;
  // Asks for type 6 with heights from a single flat polygon: it becomes a collection of one
  // member, and each height is filled with 0.
  ASSERT_EQ(KxShapeToWkbEx(a.s, 256, 6 | KX_WKB_Z, 2, 0, &size, buf.data()), 0);
  TestShape b(r.ref);
  ASSERT_EQ(KxShapeFromWkb(buf.data(), size, nullptr, b.s), 0);
  EXPECT_EQ(b.wkt(), "MULTIPOLYGON Z (((0 0 0, 0 1 0, 1 1 0, 0 0 0)))");
  // A line may not be written as a polygon, nor a two-part shape as a single one.
  EXPECT_EQ(KxShapeToWkbEx(a.s, 256, 2, 2, 0, &size, buf.data()), KX_INVALID_SHAPE_TYPE);
  TestShape two(r.ref, "MULTIPOINT ((1 1), (2 2))");
  // Widening from single to multi works, as above, but the reverse is refused because a single
  // point has no place for the second part.
  EXPECT_EQ(KxShapeToWkbEx(two.s, 256, 1, 2, 0, &size, buf.data()), KX_INVALID_SHAPE_TYPE);
}

// The helpers take a cursor, an end pointer and a byte order. They must move the cursor only on
// success, so that a caller can still tell where a failed read began.
TEST(ShapeCodec, ByteOrderHelpersStayInsideTheirBounds) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  struct Case { int32_t order; int32_t value; };
  // Order 1 takes the first byte as the lowest, so 01 02 03 04 gives 0x04030201; order 0 gives
  // 0x01020304.
  for (const Case& c : {Case{1, 0x04030201}, Case{0, 0x01020304}}) {
    const uint8_t* cur = bytes;
    int32_t v = 0;
    ASSERT_EQ(KxGetInteger(&cur, bytes + 5, c.order, 1, &v), 0);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(cur, bytes + 4);
    // Only one of the five bytes is left, too few for another integer.
    EXPECT_EQ(KxGetInteger(&cur, bytes + 5, c.order, 1, &v), KX_TRUNCATED);
    EXPECT_EQ(cur, bytes + 4);  // not moved on failure
    uint8_t out[6] = {};
    uint8_t* w = out;
    // The limit allows exactly four bytes, so a bounds check that is off by one would refuse this
    // write.
    ASSERT_EQ(KxPutInteger(&w, out + 4, c.order, 1, &c.value), 0);
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));
    // Two bytes remain of the six, so the second integer must not be started.
    EXPECT_EQ(KxPutInteger(&w, out + 6, c.order, 1, &c.value), KX_BUFFER_TOO_SMALL);
  }
  const double d = 1.5;
  uint8_t buf[8];
  uint8_t* w = buf;
  ASSERT_EQ(KxPutDouble(&w, buf + 8, 0, 1, &d), 0);
  // The double 1.5 is 0x3ff8000000000000, whose highest byte comes first in this order.
  EXPECT_EQ(buf[0], 0x3f);  // big-endian
  const uint8_t* cur = buf;
  double back = 0;
  ASSERT_EQ(KxGetDouble(&cur, buf + 8, 0, 1, &back), 0);
  EXPECT_EQ(back, 1.5);
  // A count that would overflow the byte count is refused, not wrapped.
  cur = buf;
  int32_t many[2];
  // Four bytes times 0x40000001 is 0x100000004, which wraps to 4 in 32 bits and would seem to fit
  // in the eight bytes given.
  EXPECT_EQ(KxGetInteger(&cur, buf + 8, 1, 0x40000001, many), KX_TRUNCATED);
}

// Random damage to valid forms: every reader answers, none reads past the bytes.
TEST(ShapeCodec, RandomDamageIsAnsweredWithoutCrashing) {
  TestRef r;
  uint32_t seed = 12345;
  // A fixed seed makes each run repeat the same damage. The upper bits are used because the low
  // bits of such a generator repeat after short cycles.
  auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 16; };
  for (const Case& c : kCases) {
    TestShape a(r.ref, c.wkt);
    const std::vector<uint8_t> wkb = a.wkb();
    for (int round = 0; round < 200; ++round) {
      std::vector<uint8_t> bad = wkb;
      for (int k = 0; k < 3; ++k) bad[next() % bad.size()] = static_cast<uint8_t>(next());
      TestShape b(r.ref);
      int32_t rc = KxShapeFromWkb(bad.data(), static_cast<int32_t>(bad.size()), nullptr, b.s);
      // Success is allowed: a changed coordinate byte can still leave a valid form. Only the link
      // between an error and a nil shape is fixed.
      if (rc) {
        EXPECT_EQ(KxShapeIsNil(b.s), 1);
      }
      TestShape s(r.ref);
      // The same bytes go to two readers of other formats. Their answers are ignored, as the point
      // is only that they return.
      KxShapeFromSqlServer(bad.data(), static_cast<int32_t>(bad.size()), 1, nullptr, s.s);
      KxShapeFromBinaryByteOrder(bad.data(), static_cast<int32_t>(bad.size()), 1, s.s);
    }
  }
}

// Writes follow one another on a thread: after a huge shape, a refused write and a shape
// of other parts, rings or dimensions, each shape's bytes are those a thread that wrote
// nothing before writes for it.
TEST(ShapeCodec, BinaryWritesInSuccessionKeepNothingOfTheWriteBefore) {
  TestRef r;
  const size_t n = sizeof kCases / sizeof kCases[0];
  std::vector<std::vector<uint8_t>> alone(n);
  // Each baseline comes from a thread of its own, joined before the next starts, so state kept per
  // thread begins fresh for each shape.
  for (size_t i = 0; i < n; ++i)
    std::thread([&, i] {
      TestShape a(r.ref, kCases[i].wkt);
      alone[i] = a.wkb();
    }).join();
  std::string huge = "LINESTRING (";
  for (int i = 0; i < 140000; ++i) huge += (i ? ", " : "") + std::to_string(i % 997) + " " + std::to_string(i % 89);
  huge += ")";
  TestShape big(r.ref, huge.c_str());
  // Nine header bytes plus 140000 points of 16 bytes, 2240009 in all; this leaves any reused
  // buffer far larger than the later shapes need.
  EXPECT_EQ(big.wkb().size(), size_t(9 + 16 * 140000));
  for (size_t i = 0; i < n; ++i) {
    // Seven is not a multiple of the four dimension variants, so the shape before always differs
    // in dimensions as well as in kind: row 0, POINT, follows LINESTRING ZM.
    const Case& before = kCases[(i + 7) % n];
    SCOPED_TRACE(std::string(before.wkt) + " then " + kCases[i].wkt);
    TestShape prev(r.ref, before.wkt), a(r.ref, kCases[i].wkt);
    EXPECT_FALSE(prev.wkb().empty());
    uint8_t few[8];
    int32_t len = 0;
    // Even a plain point needs 21 bytes, so eight are too few for every row. The refused write
    // falls between the full write and the one checked.
    EXPECT_EQ(KxShapeToWkb(prev.s, sizeof few, &len, few), KX_BUFFER_TOO_SMALL);
    EXPECT_EQ(a.wkb(), alone[i]);
  }
}

// Reads follow one another on a thread: what a failed or larger read left behind never
// shows in the next shape, and empty members of a multi-part form leave no trace.
TEST(ShapeCodec, BinaryReadsInSuccessionKeepNothingOfTheReadBefore) {
  // Each round does a full read of another shape, a failed read and then the read under test.
  // Separate target shapes are used, so a leftover could only come from the reader itself.
  TestRef r;
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    const Case& c = kCases[i];
    const Case& before = kCases[(i + 7) % (sizeof kCases / sizeof kCases[0])];
    SCOPED_TRACE(std::string(before.wkt) + " then " + c.wkt);
    TestShape prev(r.ref, before.wkt), a(r.ref, c.wkt);
    std::vector<uint8_t> earlier = prev.wkb(), wkb = a.wkb();
    TestShape b(r.ref);
    ASSERT_EQ(KxShapeFromWkb(earlier.data(), static_cast<int32_t>(earlier.size()), nullptr, b.s), 0);
    // One byte short, so the reader has consumed nearly everything before it fails, which leaves
    // the most behind.
    std::vector<uint8_t> cut(earlier.begin(), earlier.end() - 1);
    TestShape failed(r.ref);
    EXPECT_NE(KxShapeFromWkb(cut.data(), static_cast<int32_t>(cut.size()), nullptr, failed.s), 0);
    TestShape next(r.ref);
    ASSERT_EQ(KxShapeFromWkb(wkb.data(), static_cast<int32_t>(wkb.size()), nullptr, next.s), 0);
    EXPECT_EQ(next.wkt(), c.wkt);
    EXPECT_EQ(KxShapeGetNumPoints(next.s), c.points);
    EXPECT_EQ(KxShapeIs3D(next.s), KxShapeIs3D(a.s));
    EXPECT_EQ(KxShapeIsMeasured(next.s), KxShapeIsMeasured(a.s));
  }

  // Little-endian forms built by hand: members of a multi-part shape that are empty.
  struct Bytes {
    std::vector<uint8_t> b;
    void u8(uint8_t v) { b.push_back(v); }
    // Writes the low byte first, matching the order mark 1 that head() puts before the type.
    void u32(uint32_t v) { for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k))); }
    // Copies the double as the host stores it, so these forms match their order mark on a
    // little-endian host.
    void f64(double v) {
      uint8_t t[8];
      std::memcpy(t, &v, 8);
      b.insert(b.end(), t, t + 8);
    }
    void head(uint32_t type) { u8(1), u32(type); }
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Bytes points;  // MULTIPOINT Z ((1 2 3), EMPTY, (4 5 6))
  points.head(1004), points.u32(3);
  points.head(1001), points.f64(1), points.f64(2), points.f64(3);
  // A point has no count field that could be zero, so an empty one is written with NaN in every
  // coordinate. Lines and polygons below use a count of 0 instead.
  points.head(1001), points.f64(nan), points.f64(nan), points.f64(nan);
  points.head(1001), points.f64(4), points.f64(5), points.f64(6);
  Bytes lines;  // MULTILINESTRING (EMPTY, (0 0, 1 1), EMPTY)
  lines.head(5), lines.u32(3);
  lines.head(2), lines.u32(0);
  lines.head(2), lines.u32(2), lines.f64(0), lines.f64(0), lines.f64(1), lines.f64(1);
  lines.head(2), lines.u32(0);
  Bytes areas;  // MULTIPOLYGON (EMPTY, ((0 0, 0 1, 1 1, 0 0)))
  areas.head(6), areas.u32(2);
  areas.head(3), areas.u32(0);
  // One ring of four points follows; the eight numbers are their x and y in turn.
  areas.head(3), areas.u32(1), areas.u32(4);
  for (double xy : {0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0, 0.0}) areas.f64(xy);
  Bytes empties;  // MULTIPOINT (EMPTY, EMPTY): nil
  empties.head(4), empties.u32(2);
  for (int k = 0; k < 2; ++k) empties.head(1), empties.f64(nan), empties.f64(nan);
  // A null wkt marks a form that must read as nil. The expected points leave out the empty
  // members: three points are declared in the first form but two remain.
  struct Form { const Bytes* bytes; const char* wkt; int32_t points; };
  for (const Form& f : {Form{&points, "MULTIPOINT Z ((1 2 3), (4 5 6))", 2},
                        Form{&lines, "MULTILINESTRING ((0 0, 1 1))", 2},
                        Form{&areas, "MULTIPOLYGON (((0 0, 0 1, 1 1, 0 0)))", 4}, Form{&empties, nullptr, 0}}) {
    SCOPED_TRACE(f.wkt ? f.wkt : "nil");
    TestShape b(r.ref);
    ASSERT_EQ(KxShapeFromWkb(f.bytes->b.data(), static_cast<int32_t>(f.bytes->b.size()), nullptr, b.s), 0);
    EXPECT_EQ(KxShapeGetNumPoints(b.s), f.points);
    if (f.wkt) EXPECT_EQ(b.wkt(), f.wkt);
    else EXPECT_EQ(KxShapeIsNil(b.s), 1);
  }
}
