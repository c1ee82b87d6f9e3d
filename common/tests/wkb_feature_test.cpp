// Compressed features and OGC WKB both ways, on every shape kind with and without heights
// and measures: what goes out as WKB comes back as the same shape, a large enough buffer
// is reused, and a damaged value or a missing argument leaves nothing half-built.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../platform/shape/tests/cases.h"
#include "vyr/common/wkb_feature.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"

namespace wkb_feature_test {

using vyr::common::db_comp_feature_from_wkb;
using vyr::common::db_feature_to_wkb;

// Takes shapes from text to WKB, from WKB to a compressed feature and back to WKB, and compares
// the bytes. Ref supplies the coordinate reference that the shape, the layer and the way back
// share, so it has to outlive them. wkb_of makes the expected bytes without the functions under
// test, and Feature releases whatever a conversion built.
constexpr int32_t kZM = 0x10000 | 0x80000;

struct Ref {
  KxCoordRef* ref = nullptr;
  Ref() {
    EXPECT_EQ(KxCoordRefCreate(&ref), 0);
    EXPECT_EQ(MUB_coordref_get_default_offsets_units(4326, kZM, ref), 0);
  }
  ~Ref() {
    // The description must go first, since its pointer is read out of the reference freed next.
    std::free(ref->description);
    KxCoordRefFree(ref);
  }
};

std::vector<uint8_t> wkb_of(KxCoordRef* ref, const char* wkt) {
  KxShape s = nullptr;
  EXPECT_EQ(KxShapeCreate(ref, &s), 0);
  int32_t kind = -1, size = 0;
  EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
  EXPECT_EQ(KxShapeGetWkbSize(s, &size), 0);
  // A negative size turned into size_t would ask for a huge vector, so it is clamped to 0.
  std::vector<uint8_t> out(size_t(size > 0 ? size : 0));
  EXPECT_EQ(KxShapeToWkb(s, size, &size, out.data()), 0);
  KxShapeFree(s);
  return out;
}

// Zeroed at the start, so the destructor has a defined value to free even when the conversion
// failed or an ASSERT left the test early.
struct Feature {
  COMPRESSED_FEATURE f{};
  ~Feature() { MUB_comp_feature_free(&f); }
};

QO_LAYER layer_of(KxCoordRef* ref) {
  QO_LAYER layer{};
  layer.layer_id = 7;
  layer.eflags = kZM;
  // The layer only borrows the reference; the caller's Ref still frees it.
  layer.coordref = ref;
  return layer;
}

TEST(WkbFeature, EveryKindRoundTripsWithHeightsAndMeasures) {
  Ref r;
  const QO_LAYER layer = layer_of(r.ref);
  // Starts as null with capacity 0 and is kept across the cases, so one block is allocated, reused
  // or grown as needed and freed once after the loop.
  uint8_t* buffer = nullptr;
  int32_t capacity = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.wkt);
    const std::vector<uint8_t> wkb = wkb_of(r.ref, c.wkt);
    Feature f;
    ASSERT_EQ(db_comp_feature_from_wkb(wkb.data(), int32_t(wkb.size()), &layer, &f.f), 0);
    EXPECT_NE(f.f.data, nullptr) << "the feature is compressed";
    EXPECT_EQ(f.f.numofpts, c.points);
    EXPECT_EQ(f.f.entity, c.kind);
    int32_t size = 0;
    ASSERT_EQ(db_feature_to_wkb(&f.f, r.ref, &buffer, &capacity, &size), 0);
    // Only the first `size` bytes belong to this shape; a block kept from a larger case may hold
    // old bytes beyond them.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), wkb);
    EXPECT_GE(capacity, size);
  }
  std::free(buffer);
}

TEST(WkbFeature, ALargeEnoughBufferIsReusedWithItsCapacity) {
  Ref r;
  const QO_LAYER layer = layer_of(r.ref);
  const std::vector<uint8_t> line = wkb_of(r.ref, "LINESTRING (0 0, 1 1, 2 0, 3 1, 4 0)");
  const std::vector<uint8_t> point = wkb_of(r.ref, "POINT (1 2)");
  Feature fl, fp;
  ASSERT_EQ(db_comp_feature_from_wkb(line.data(), int32_t(line.size()), &layer, &fl.f), 0);
  ASSERT_EQ(db_comp_feature_from_wkb(point.data(), int32_t(point.size()), &layer, &fp.f), 0);
  // A caller's buffer of 200 bytes: kept for both, its capacity unchanged.
  auto* buffer = static_cast<uint8_t*>(std::malloc(200));
  // Remembers the address, because the call may replace `buffer` through its pointer.
  uint8_t* const given = buffer;
  int32_t capacity = 200, size = 0;
  ASSERT_EQ(db_feature_to_wkb(&fl.f, r.ref, &buffer, &capacity, &size), 0);
  EXPECT_EQ(buffer, given);
  EXPECT_EQ(capacity, 200);
  EXPECT_EQ(size, int32_t(line.size()));
  // Too small a buffer grows to the size.
  capacity = 10;
  // Five points of 16 bytes after a 9-byte header make 89 bytes: that fitted in 200 but not in the
  // stated 10. The function goes by the capacity it is told, not by the block's real size.
  ASSERT_EQ(db_feature_to_wkb(&fl.f, r.ref, &buffer, &capacity, &size), 0);
  EXPECT_EQ(capacity, int32_t(line.size()));
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), line);
  std::free(buffer);
  EXPECT_EQ(db_feature_to_wkb(&fp.f, r.ref, nullptr, &capacity, &size), QO_INVALID_POINTER);
}

TEST(WkbFeature, MissingArgumentsAndDamagedWkbLeaveNothingBuilt) {
  Ref r;
  const QO_LAYER layer = layer_of(r.ref);
  const std::vector<uint8_t> good = wkb_of(r.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  Feature f;
  EXPECT_EQ(db_comp_feature_from_wkb(good.data(), int32_t(good.size()), &layer, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(db_comp_feature_from_wkb(good.data(), int32_t(good.size()), nullptr, &f.f), QO_INVALID_POINTER);
  // Five bytes less leaves the last point's final 8-byte ordinate incomplete, while the counts
  // before it still promise the whole ring.
  const std::vector<uint8_t> cut(good.begin(), good.end() - 5);
  std::vector<uint8_t> bad_kind = good;
  bad_kind[1] = 99;  // no such geometry type (little-endian)
  for (const std::vector<uint8_t>& bad : {cut, bad_kind}) {
    Feature g;
    EXPECT_NE(db_comp_feature_from_wkb(bad.data(), int32_t(bad.size()), &layer, &g.f), 0);
    // Both pointers began as null, so a failed conversion must leave them so or reset them.
    EXPECT_EQ(g.f.data, nullptr);
    EXPECT_EQ(g.f.pts, nullptr);
  }
}

}  // namespace wkb_feature_test
