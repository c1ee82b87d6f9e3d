// The grid of a layer of evenly spread points: where its envelope comes from, when its
// rows are counted, the level kept or left to the estimator, and the failures passed on.
#include "vyr/common/layer_point_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_backend.h"
#include "fake_records.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace layer_point_grid_test {

using vyr::common::db_layer_point_grid;

bool envelope_computed() {
  for (const std::string& line : fake_be_call_lines())
    if (line.rfind("DB_layer_calculate_envelope", 0) == 0) return true;
  return false;
}

TEST(LayerPointGrid, EnvelopeCountAndLevel) {
  struct Case {
    const char* what;
    double layer_env[4];       // the layer's own; min above max is empty
    const char* features_env;  // what the features' envelope answers, null: not set
    int envelope_rc;
    int64_t rows;
    int count_rc;
    int rc;
    double g1;
    bool computed, counted;
  };
  const Case cases[] = {
      {"the layer's envelope, 4 points", {0, 0, 1000, 1000}, nullptr, 0, 4, 0, 0, 500, false, true},
      {"an empty layer: the features' envelope", {1, 1, 0, 0}, "0,0,1000,1000", 0, 4, 0, 0, 500, true, true},
      {"cells too small: the estimator decides", {0, 0, 1000, 1000}, nullptr, 0, 10000, 0, 0, 0, false, true},
      {"no rows", {0, 0, 1000, 1000}, nullptr, 0, 0, 0, QO_NO_SPATIAL_COLUMN, 0, false, true},
      {"the count fails", {0, 0, 1000, 1000}, nullptr, 0, 4, QO_DB_IO_ERROR, QO_DB_IO_ERROR, 0, false, true},
      {"the features' envelope fails", {1, 1, 0, 0}, "0,0,1000,1000", QO_DB_IO_ERROR, 4, 0, QO_DB_IO_ERROR, 0, true,
       false},
      {"features on one line, the layer empty", {1, 1, 0, 0}, "5,0,5,1000", 0, 4, 0, QO_NO_SPATIAL_COLUMN, 0, true,
       false},
      // Nothing counted: the caller's grid stays as it set it.
      {"features on one line, the layer not empty", {5, 0, 5, 1000}, nullptr, 0, 4, 0, 0, -1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake_be_reset();
    if (c.features_env) fake_be_set("row_envelope", c.features_env);
    if (c.envelope_rc) fake_be_queue("DB_layer_calculate_envelope", c.envelope_rc);
    DB_INSTANCE inst{};
    QO_LAYER layer{};
    ASSERT_EQ(db_coordref_create_with_text(&layer.coordref, 64), 0);
    // One system unit a layer unit: a cell is kept from 256 units on.
    ASSERT_EQ(KxCoordRefSetOriginsUnits(layer.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
    layer.minx = c.layer_env[0], layer.miny = c.layer_env[1], layer.maxx = c.layer_env[2], layer.maxy = c.layer_env[3];
    bool counted = false;
    double g1 = -1;
    const int rc = db_layer_point_grid(&inst, &layer, [&](int64_t* rows) {
      counted = true;
      *rows = c.rows;
      return c.count_rc;
    }, &g1);
    EXPECT_EQ(rc, c.rc);
    if (c.rc == 0) EXPECT_DOUBLE_EQ(g1, c.g1);
    EXPECT_EQ(envelope_computed(), c.computed);
    EXPECT_EQ(counted, c.counted);
    db_coordref_free_with_text(layer.coordref);
  }
}

}  // namespace layer_point_grid_test
