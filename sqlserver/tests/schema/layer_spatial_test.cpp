// The spatial-index kinds a layer may ask for, by its storage, as one table of cases.
#include <gtest/gtest.h>

#include <string>

#include "vyr/backend/layers.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/coordref.h"

namespace {

TEST(MssLayerSpatialIndex, KindsAllowedByStorage) {
  constexpr int32_t kBinary = 0x1000000, kGeometry = QO_STORAGE_GEOMETRY_TYPE, kGeography = QO_STORAGE_GEOGRAPHY_TYPE;
  struct Case {
    int32_t eflags;
    double g1, g2, g3;
    int rc;
    double after1, after2;
  };
  const Case cases[] = {
      {kBinary, -1, 0, 0, 0, -1, 0},          // no index
      {kBinary, 0, 0, 0, 0, 0, 0},            // to be chosen
      {kBinary, -7, 0, 0, 0, -7, 0},          // binary without a grid
      {kBinary, -6, 0, 0, QO_INVALID_GRID_SIZES, -6, 0},
      {kBinary, 100, 50, 0, QO_INVALID_GRID_SIZES, 100, 50},  // levels out of order
      {kBinary, 100, 300, 0, 0, 100, 300},
      {kGeometry, 100, 300, 0, 0, -6, 0},      // a grid becomes the DBMS's own index
      {kGeography, 0, 0, 0, 0, -6, 0},
      {kGeometry, -6, 0, 0, 0, -6, 0},
      {kGeometry, -1, 0, 0, 0, -1, 0},
      {kGeography, -2, 0, 0, QO_INVALID_GRID_SIZES, -2, 0},
      {0, -1, 0, 0, QO_UNSUPPORTED_STORAGE, -1, 0},
  };
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  ref->xyunits = 1000;
  for (const Case& c : cases) {
    QO_LAYER layer{};
    layer.coordref = ref;
    layer.eflags = c.eflags;
    layer.gsize1 = c.g1;
    layer.gsize2 = c.g2;
    layer.gsize3 = c.g3;
    const std::string what = std::to_string(c.eflags) + " " + std::to_string(c.g1) + "," + std::to_string(c.g2);
    EXPECT_EQ(DB_layer_verify_spatial_index_parameters(&layer), c.rc) << what;
    EXPECT_EQ(layer.gsize1, c.after1) << what;
    EXPECT_EQ(layer.gsize2, c.after2) << what;
  }
  KxCoordRefFree(ref);
  EXPECT_EQ(DB_layer_verify_spatial_index_parameters(nullptr), QO_INVALID_POINTER);
}

}  // namespace
