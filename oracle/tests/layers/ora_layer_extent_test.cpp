// A layer's extent grown by the shapes a stream wrote: the cases of x and y, of z and of
// measures, and what an empty range of either takes.
#include <gtest/gtest.h>

#include "layers/ora_layer_extent.h"

namespace {

using vyr::ora::db_layer_grow_extent;
using vyr::ora::OraStreamEditBuffers;

constexpr int32_t kHasZ = 0x10000;
constexpr int32_t kHasM = 0x80000;

struct Box {
  double minx, miny, maxx, maxy;
};
struct Range {
  double minz, minm, maxz, maxm;
};

OraStreamEditBuffers written(Box b, Range r) {
  OraStreamEditBuffers w;
  w.min_x = b.minx;
  w.min_y = b.miny;
  w.max_x = b.maxx;
  w.max_y = b.maxy;
  w.min_z = r.minz;
  w.min_m = r.minm;
  w.max_z = r.maxz;
  w.max_m = r.maxm;
  return w;
}

TEST(OraLayerExtentTest, TheExtentGrowsByWhatTheStreamWrote) {
  const Box nothing{9.2e18, 9.2e18, 0, 0};
  const Range no_zm{9.999e35, 9.999e35, -9.999e35, -9.999e35};
  const Box empty_layer{1, 1, 0, 0};
  struct Case {
    const char* what;
    int32_t eflags;
    Box layer;
    Range layer_zm;
    Box wrote;
    Range wrote_zm;
    int rc;
    Box box;
    Range zm;
  } cases[] = {
      {"nothing written, no z or m", 0, {0, 0, 10, 10}, no_zm, nothing, no_zm, -1, {0, 0, 10, 10}, no_zm},
      {"one point into an empty extent", 0, empty_layer, no_zm, {3, 4, 3, 4}, no_zm, 0, {3, 4, 3, 4}, no_zm},
      {"strictly inside", 0, {0, 0, 10, 10}, no_zm, {1, 1, 9, 9}, no_zm, -1, {0, 0, 10, 10}, no_zm},
      {"touching one side changes nothing in value", 0, {0, 0, 10, 10}, no_zm, {0, 1, 9, 9}, no_zm, 0,
       {0, 0, 10, 10}, no_zm},
      {"outside grows to the union", 0, {0, 0, 10, 10}, no_zm, {-5, 2, 3, 12}, no_zm, 0, {-5, 0, 10, 12}, no_zm},
      {"z widened", kHasZ, {0, 0, 10, 10}, {0, 0, 5, 0}, {1, 1, 9, 9}, {-1, 0, 3, 0}, 0, {0, 0, 10, 10},
       {-1, 0, 5, 0}},
      {"an empty z range takes the written z and m", kHasZ, {0, 0, 10, 10}, {1, 7, 0, 8}, {1, 1, 9, 9},
       {2, 3, 4, 5}, 0, {0, 0, 10, 10}, {2, 3, 4, 5}},
      {"an empty m range takes m alone, z stays", kHasZ | kHasM, {0, 0, 10, 10}, {-100, 1, 100, 0}, {1, 1, 9, 9},
       {2, 3, 4, 5}, 0, {0, 0, 10, 10}, {-100, 3, 100, 5}},
      {"m widened", kHasM, {0, 0, 10, 10}, {0, 0, 0, 1}, {1, 1, 9, 9}, {0, -2, 0, 0.5}, 0, {0, 0, 10, 10},
       {0, -2, 0, 1}},
      {"z and m of a layer without them", 0, {0, 0, 10, 10}, {0, 0, 1, 1}, {1, 1, 9, 9}, {-5, -5, 5, 5}, -1,
       {0, 0, 10, 10}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QO_LAYER l{};
    l.eflags = c.eflags;
    l.minx = c.layer.minx, l.miny = c.layer.miny, l.maxx = c.layer.maxx, l.maxy = c.layer.maxy;
    l.minz = c.layer_zm.minz, l.minm = c.layer_zm.minm, l.maxz = c.layer_zm.maxz, l.maxm = c.layer_zm.maxm;
    EXPECT_EQ(db_layer_grow_extent(written(c.wrote, c.wrote_zm), &l), c.rc);
    EXPECT_DOUBLE_EQ(l.minx, c.box.minx);
    EXPECT_DOUBLE_EQ(l.miny, c.box.miny);
    EXPECT_DOUBLE_EQ(l.maxx, c.box.maxx);
    EXPECT_DOUBLE_EQ(l.maxy, c.box.maxy);
    EXPECT_DOUBLE_EQ(l.minz, c.zm.minz);
    EXPECT_DOUBLE_EQ(l.minm, c.zm.minm);
    EXPECT_DOUBLE_EQ(l.maxz, c.zm.maxz);
    EXPECT_DOUBLE_EQ(l.maxm, c.zm.maxm);
  }
}

}  // namespace
