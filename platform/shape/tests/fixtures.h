// Small helpers for the shape tests: a coordinate reference and shapes from text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

// Ties a coordinate reference and shape handles to the scope of a test, and turns a shape into
// bytes or text for comparison. TestShape works on the raw pointer held by a TestRef, so declare
// the TestRef first: locals are destroyed in reverse order, which frees the shapes before their
// reference.
struct TestRef {
  KxCoordRef* ref = nullptr;
  // Origins -1000, units 1000 (millimetres): every test coordinate is exact.
  TestRef() {
    EXPECT_EQ(KxCoordRefCreate(&ref), 0);
    EXPECT_EQ(KxCoordRefSetOriginsUnits(ref, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
  }
  ~TestRef() { KxCoordRefFree(ref); }
};

struct TestShape {
  KxShape s = nullptr;
  explicit TestShape(KxCoordRef* ref) { EXPECT_EQ(KxShapeCreate(ref, &s), 0); }
  TestShape(KxCoordRef* ref, const char* wkt) : TestShape(ref) {
    int32_t kind = -1;
    EXPECT_EQ(KxShapeFromText(0, wkt, &kind, s), 0) << wkt;
  }
  ~TestShape() { KxShapeFree(s); }
  std::vector<uint8_t> wkb() const {
    int32_t size = 0;
    EXPECT_EQ(KxShapeGetWkbSize(s, &size), 0);
    std::vector<uint8_t> out(size);
    int32_t len = 0;
    EXPECT_EQ(KxShapeToWkb(s, size, &len, out.data()), 0);
    EXPECT_EQ(len, size);
    return out;
  }
  std::string wkt(int32_t type = 0) const {
    int32_t size = 0;
    // Failures come back as text, so a comparison with the expected WKT prints the code.
    if (KxShapeGetTextSize(s, &size)) return "<size failed>";
    std::string out(size, '\0');
    // The buffer starts zero-filled; the resize below cuts at the first zero byte.
    int32_t rc = KxShapeToText(s, type, size - 1, out.data());
    if (rc) return "<error " + std::to_string(rc) + ">";
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
  }
};
