// HANA's geometry values as WKB: every geometry type in its plain, heights, measures and
// both forms decodes into the caller's compressed shape and adds its flags to the
// layer; values the shape library refuses, or none at all, answer their codes.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream/hn_wkb.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace {

using vyr::hana::db_wkb_type_flags;
using vyr::hana::S_comp_feature_from_wkb;

// WKB of one geometry, little-endian, built from the ISO type and flat coordinates.
class Wkb {
 public:
  explicit Wkb(uint32_t dims) : dims_(dims) {}
  Wkb& header(uint32_t base) {
    bytes_.push_back(1);
    put32(base + 1000 * dims_);
    return *this;
  }
  Wkb& count(uint32_t n) {
    put32(n);
    return *this;
  }
  // One position: x, y and as many further ordinates as the form has.
  Wkb& at(double x, double y) {
    put(x);
    put(y);
    const int extra = dims_ == 0 ? 0 : dims_ == 3 ? 2 : 1;
    for (int i = 0; i < extra; ++i) put(7.0 + i);
    return *this;
  }
  Wkb& point(double x, double y) { return header(1).at(x, y); }
  Wkb& line(std::initializer_list<std::pair<double, double>> pts) {
    header(2).count(uint32_t(pts.size()));
    for (auto& p : pts) at(p.first, p.second);
    return *this;
  }
  Wkb& square(double x, double y) {
    header(3).count(1).count(5);
    return at(x, y).at(x + 1, y).at(x + 1, y + 1).at(x, y + 1).at(x, y);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  }
  void put(double d) {
    uint8_t b[8];
    std::memcpy(b, &d, 8);
    bytes_.insert(bytes_.end(), b, b + 8);
  }
  uint32_t dims_;
  std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> geometry(uint32_t base, uint32_t dims) {
  Wkb w(dims);
  switch (base) {
    case 1: w.point(1, 2); break;
    case 2: w.line({{0, 0}, {3, 4}}); break;
    case 3: w.square(0, 0); break;
    case 4: w.header(4).count(2).point(1, 1).point(2, 2); break;
    case 5: w.header(5).count(2).line({{0, 0}, {1, 1}}).line({{2, 2}, {3, 3}}); break;
    case 6: w.header(6).count(2).square(0, 0).square(5, 5); break;
    case 7: w.header(7).count(1).point(1, 1); break;
  }
  return w.bytes();
}

// Lines and simple lines are one kind here.
int16_t line_as_one(int16_t entity) {
  return (entity & KX_SHAPE_SIMPLE_LINE) ? int16_t((entity & ~KX_SHAPE_SIMPLE_LINE) | KX_SHAPE_LINE) : entity;
}

struct Layer {
  KxCoordRef* ref = nullptr;
  QO_LAYER layer{};
  Layer() {
    EXPECT_EQ(0, KxCoordRefCreate(&ref));
    EXPECT_EQ(0, KxCoordRefSetOriginsUnits(ref, -400, -400, 1e9, -100000, 10000, -100000, 10000));
    layer.coordref = ref;
  }
  ~Layer() { KxCoordRefFree(ref); }
};

TEST(HnWkb, FlagsOfEveryIsoGeometryType) {
  struct Case {
    uint32_t type;
    int32_t flags;
  };
  const Case cases[] = {
      {1, 0x2},         {1001, 0x10002},  {2001, 0x80002},  {3001, 0x90002},   // points
      {2, 0x4},         {1002, 0x10004},  {2002, 0x80004},  {3002, 0x90004},   // line strings
      {3, 0x10},        {1003, 0x10010},  {2003, 0x80010},  {3003, 0x90010},   // polygons
      {4, 0x40002},     {3004, 0xD0002},  {5, 0x40004},     {2005, 0xC0004},   // multi-part
      {6, 0x40010},     {1006, 0x50010},  {7, 0x40016},     {3007, 0xD0016},   // collections
      {0, 0},           {8, 0},           {4001, 0},        {0x80000001u, 0},  // other codes
  };
  for (const Case& c : cases) EXPECT_EQ(db_wkb_type_flags(c.type), c.flags) << c.type;
}

// Each type in each form decodes into the caller's shape of that kind, with the layer's
// flags grown by the value's.
TEST(HnWkb, EveryTypeDecodesIntoTheCallersShape) {
  struct Kind {
    uint32_t base;
    int16_t entity;
    int32_t points;
  };
  const Kind kinds[] = {
      {1, KX_SHAPE_POINT, 1},
      {2, KX_SHAPE_SIMPLE_LINE, 2},
      {3, KX_SHAPE_AREA, 5},
      {4, KX_SHAPE_POINT | KX_SHAPE_MULTIPART, 2},
      {5, KX_SHAPE_SIMPLE_LINE | KX_SHAPE_MULTIPART, 4},
      {6, KX_SHAPE_AREA | KX_SHAPE_MULTIPART, 10},
  };
  for (const Kind& k : kinds) {
    for (uint32_t dims = 0; dims <= 3; ++dims) {
      Layer l;
      COMPRESSED_FEATURE shape;
      std::memset(&shape, 0, sizeof shape);
      KxsShapeInit(l.ref, &shape);
      const std::vector<uint8_t> wkb = geometry(k.base, dims);
      const std::string label = std::to_string(k.base + 1000 * dims);
      ASSERT_EQ(S_comp_feature_from_wkb(wkb.data(), int64_t(wkb.size()), &l.layer, &shape), 0) << label;
      EXPECT_EQ(l.layer.eflags, db_wkb_type_flags(k.base + 1000 * dims)) << label;
      EXPECT_GT(shape.data_size, 0) << label << ": the transfer form";
      EXPECT_EQ(shape.pts, nullptr) << label << ": only the transfer form stays";
      ASSERT_EQ(MUB_feature_uncompress(1, &shape, &l.layer), 0) << label;
      EXPECT_EQ(line_as_one(shape.entity), line_as_one(k.entity)) << label;
      EXPECT_EQ(shape.numofpts, k.points) << label;
      EXPECT_EQ(shape.zs != nullptr, dims == 1 || dims == 3) << label;
      EXPECT_EQ(shape.ms != nullptr, dims == 2 || dims == 3) << label;
      MUB_comp_feature_free(&shape);
    }
  }
}

// A collection has no compressed form: the shape library's refusal is the answer, and
// the layer gains nothing from a value it never held.
TEST(HnWkb, RefusedValues) {
  for (uint32_t dims = 0; dims <= 3; ++dims) {
    Layer l;
    COMPRESSED_FEATURE shape;
    std::memset(&shape, 0, sizeof shape);
    KxsShapeInit(l.ref, &shape);
    const std::vector<uint8_t> wkb = geometry(7, dims);
    EXPECT_EQ(S_comp_feature_from_wkb(wkb.data(), int64_t(wkb.size()), &l.layer, &shape), QO_INVALID_SHAPE_TYPE)
        << dims;
    EXPECT_EQ(l.layer.eflags, 0);
    MUB_comp_feature_free(&shape);
  }
  Layer l;
  COMPRESSED_FEATURE shape;
  std::memset(&shape, 0, sizeof shape);
  KxsShapeInit(l.ref, &shape);
  std::vector<uint8_t> cut = geometry(3, 0);
  cut.resize(cut.size() - 8);  // the last position's y is missing
  EXPECT_NE(S_comp_feature_from_wkb(cut.data(), int64_t(cut.size()), &l.layer, &shape), 0);
  EXPECT_EQ(S_comp_feature_from_wkb(nullptr, 10, &l.layer, &shape), QO_INVALID_POINTER);
  EXPECT_EQ(S_comp_feature_from_wkb(cut.data(), 0, &l.layer, &shape), QO_INVALID_POINTER);
  EXPECT_EQ(l.layer.eflags, 0);
  MUB_comp_feature_free(&shape);
}

}  // namespace
