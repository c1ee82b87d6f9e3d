// Shapes as DB2's spatial functions take them: the transfer form followed by the trailer,
// checked byte by byte over shape kinds with and without z and m (a NaN measure written
// as -1); the constructor's srid argument at the edges of the Spatial Extender's range;
// the parameter numbers around the shape's two markers.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "stream/db2_shape_value.h"
#include "vyr/cli/stream/shape_transfer.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

namespace {

using namespace vyr::db2;

// The trailer as the spatial type reads it, written out independently (little-endian).
std::vector<unsigned char> trailer(char z, char m, int32_t srid, const std::vector<double>& values) {
  // The trailer is packed without padding: three ASCII characters (the z mark, the m mark and a
  // constant '1'), a 4-byte srid, then 8 bytes per double. A point without z or m has four values,
  // so its trailer is 3 + 4 + 32 = 39 bytes.
  std::vector<unsigned char> t{static_cast<unsigned char>(z), static_cast<unsigned char>(m), '1'};
  unsigned char b[8];
  std::memcpy(b, &srid, 4);
  // Only the first four bytes of the buffer belong to the srid; appending all eight would shift
  // every double after it.
  t.insert(t.end(), b, b + 4);
  for (double v : values) {
    std::memcpy(b, &v, 8);
    t.insert(t.end(), b, b + 8);
  }
  return t;
}

TEST(Db2ShapeValue, TransferFormThenTrailerByShapeKind) {
  // trailer() copies numbers in the host's byte order, so its result is the expected little-endian
  // form only on a little-endian host.
  ASSERT_EQ(rq_is_little_endian(), 1) << "the expected bytes are written little-endian";
  TestRef r;
  r.ref->srid = 26;
  const int32_t zm = KX_TYPE_Z_FLAG | KX_TYPE_M_FLAG;
  struct Case {
    const char* wkt;
    int32_t layer_flags;
    // A mark is '1' only when the shape has the ordinate and the layer's flags allow it.
    char z, m;
    // The z range comes before the m range, and both before area and length. Points end after the
    // ranges, lines add a length, polygons an area and then a perimeter (100, 40 for the 10 by 10
    // square). Length ignores z: the line from (0 0 1) to (3 4 7) still gives 5.
    std::vector<double> values;  // extent, ranges, area, length
  } cases[] = {
      {"POINT (3 4)", 0, '0', '0', {3, 4, 3, 4}},
      {"LINESTRING (0 0, 3 4)", 0, '0', '0', {0, 0, 3, 4, 5}},
      {"POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", 0, '0', '0', {0, 0, 10, 10, 100, 40}},
      // The layer allows z and m, the shape has neither: both marks 0, no ranges.
      {"POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", zm, '0', '0', {0, 0, 10, 10, 100, 40}},
      {"POINT ZM (3 4 5 6)", zm, '1', '1', {3, 4, 3, 4, 5, 5, 6, 6}},
      {"LINESTRING Z (0 0 1, 3 4 7)", zm, '1', '0', {0, 0, 3, 4, 1, 7, 5}},
      // A shape with z on a layer without it: the layer's flags decide.
      {"LINESTRING Z (0 0 1, 3 4 7)", 0, '0', '0', {0, 0, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    TestShape s(r.ref, c.wkt);
    ASSERT_EQ(MUB_feature_compress(s.s, KX_TYPE_Z_FLAG | KX_TYPE_M_FLAG), 0) << c.wkt;
    QO_LAYER layer{};
    layer.eflags = c.layer_flags;
    layer.coordref = r.ref;
    std::vector<unsigned char> value;
    ASSERT_EQ(db_shape_value_encode(s.s, layer, &value), 0) << c.wkt;
    std::vector<unsigned char> expected;
    // The transfer form is taken from the library's own encoder, so this test pins the trailer and
    // its place after that form, not the form's own bytes.
    ASSERT_EQ(vyr::cli::db_shape_parameter_encode(s.s, &expected), 0);
    const std::vector<unsigned char> tail = trailer(c.z, c.m, 26, c.values);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(value, expected) << c.wkt << " layer flags " << c.layer_flags;
  }
}

TEST(Db2ShapeValue, NaNMeasuresAreWrittenAsMinusOne) {
  TestRef r;
  r.ref->srid = 4;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN is left out of the m range as long as another measure is a number: {NaN, 6} gives 6, 6.
  // Only when no measure is a number does the range become -1, -1.
  const struct {
    double m[2];
    std::vector<double> values;
  } cases[] = {{{nan, nan}, {3, 4, 5, 6, 5, 5, -1, -1}}, {{nan, 6}, {3, 4, 5, 6, 5, 5, 6, 6}}};
  for (const auto& c : cases) {
    TestShape s(r.ref);
    const double xy[] = {3, 4, 5, 6};
    const double z[] = {5, 5};
    ASSERT_EQ(KxShapeGeneratePoint(2, xy, z, c.m, s.s), 0);
    ASSERT_EQ(MUB_feature_compress(s.s, KX_TYPE_Z_FLAG | KX_TYPE_M_FLAG), 0);
    QO_LAYER layer{};
    layer.eflags = KX_TYPE_Z_FLAG | KX_TYPE_M_FLAG;
    layer.coordref = r.ref;
    std::vector<unsigned char> value;
    ASSERT_EQ(db_shape_value_encode(s.s, layer, &value), 0);
    std::vector<unsigned char> prefix;
    ASSERT_EQ(vyr::cli::db_shape_parameter_encode(s.s, &prefix), 0);
    // Without this check a value shorter than the prefix would put the start iterator below past
    // the end, which is undefined behaviour.
    ASSERT_GE(value.size(), prefix.size() + 3);
    const std::vector<unsigned char> tail(value.begin() + long(prefix.size()), value.end());
    EXPECT_EQ(tail, trailer('1', '1', 4, c.values)) << c.m[1];
  }
}

TEST(Db2ShapeValue, RefusesWhatItCannotWrite) {
  TestRef r;
  TestShape s(r.ref, "POINT (1 2)");
  ASSERT_EQ(MUB_feature_compress(s.s, 0), 0);
  QO_LAYER layer{};
  std::vector<unsigned char> value;
  // The layer's coordref is still null from its initialisation, so clearing the shape's leaves
  // neither side with a reference.
  s.s->coordref = nullptr;
  EXPECT_EQ(db_shape_value_encode(s.s, layer, &value), QO_INVALID_POINTER) << "no reference at all";
  // Both references are put back so that the null shape is the only thing wrong in the next call.
  s.s->coordref = r.ref;
  layer.coordref = r.ref;
  EXPECT_EQ(db_shape_value_encode(nullptr, layer, &value), QO_INVALID_POINTER);
  TestShape empty(r.ref);
  EXPECT_NE(db_shape_value_encode(empty.s, layer, &value), 0) << "no transfer form";
}

TEST(Db2ShapeValue, ConstructorCarriesTheSridOnlyInTheSpatialExtenderRange) {
  const int32_t area = KX_TYPE_AREA_FLAG;
  // The base stops before the closing parenthesis; each tail supplies it, with or without the srid
  // argument.
  const std::u16string base = u"DB2GSE.PolyFromVyr(cast (? as blob(4M)),cast (? as varchar(255))";
  // The range includes both ends, 2000000000 and 2000001000. One step outside either end, or a
  // small srid such as 26, drops the argument altogether instead of passing another value.
  const struct {
    int64_t srid;
    std::u16string tail;
  } cases[] = {{2000000000, u",2000000000)"}, {2000000001, u",2000000001)"}, {2000001000, u",2000001000)"},
               {1999999999, u")"},           {2000001001, u")"},           {26, u")"}};
  for (const auto& c : cases) EXPECT_EQ(db_shape_constructor_sql(area, c.srid), base + c.tail) << c.srid;
}

TEST(Db2ShapeValue, ConstructorFunctionByLayerKinds) {
  const int32_t multi = KX_TYPE_MULTIPART_FLAG;
  // One kind of shape selects its own constructor, with an M prefix when the multipart flag is
  // set. The nil flag does not count as a kind beside a line, but on its own, like point and area
  // together, it falls back to the general constructor.
  const struct {
    int32_t flags;
    const char16_t* function;
  } cases[] = {{KX_TYPE_POINT_FLAG, u"PointFromVyr"},
               {KX_TYPE_LINE_FLAG, u"LineFromVyr"},
               {KX_TYPE_SIMPLE_LINE_FLAG | KX_TYPE_NIL_FLAG, u"LineFromVyr"},
               {KX_TYPE_AREA_FLAG, u"PolyFromVyr"},
               {KX_TYPE_POINT_FLAG | multi, u"MPointFromVyr"},
               {KX_TYPE_LINE_FLAG | multi, u"MLineFromVyr"},
               {KX_TYPE_AREA_FLAG | multi, u"MPolyFromVyr"},
               {KX_TYPE_POINT_FLAG | KX_TYPE_AREA_FLAG, u"GeometryFromVyr"},
               {KX_TYPE_NIL_FLAG, u"GeometryFromVyr"}};
  for (const auto& c : cases) EXPECT_EQ(std::u16string(db_shape_constructor_function(c.flags)), c.function) << c.flags;
}

TEST(Db2ShapeValue, ParametersAfterTheShapeMoveUpOne) {
  // Columns A, SHAPE, B, C numbered from 1: the shape's constructor takes 2 and 3.
  const struct {
    // index and shape are column positions from 0, with -1 for no shape column, while number is
    // the parameter number from 1. In {2, 1, 3, 4} column B follows the shape, so 3 becomes 4; in
    // {1, 1, 2, 2} the shape itself keeps 2 as its first marker. With the shape first, {1, 0, 2,
    // 3} moves the very next column.
    int16_t index, shape, number, expected;
  } cases[] = {{0, 1, 1, 1}, {1, 1, 2, 2}, {2, 1, 3, 4}, {3, 1, 4, 5}, {2, -1, 3, 3}, {0, 0, 1, 1}, {1, 0, 2, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(db_edit_param_number(c.index, c.shape, c.number), c.expected) << c.index << " shape " << c.shape;
}

}  // namespace
