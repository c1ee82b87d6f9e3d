// A layer's views dropped: each the back-end names, one already gone no failure, the
// first other failure returned with the layer still cached and nothing released.
#include "vyr/common/layer_views_drop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_services.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

namespace layer_views_drop_test {

using fake::FakeConnection;

// The policy's functions capture nothing, so they share these globals with the tests, which must
// set them before each run.
int g_views_rc = 0;
std::vector<int32_t> g_released;
std::vector<std::string> g_drops;
std::vector<int> g_drop_answers;

// The functions stand in a fixed order: find the layer, name its views, drop one view, release the
// layer.
const vyr::common::LayerViewsDropPolicy kPolicy{
    [](DB_INSTANCE* inst, int32_t id, QO_LAYER** layer) { return DB_layer_get_info(inst, nullptr, id, layer); },
    [](DB_INSTANCE*, const QO_LAYER& layer, std::vector<std::u16string>* names) {
      // Fails before any name is written, so no drop can follow.
      if (g_views_rc) return g_views_rc;
      const std::u16string id = vyr::core::widen(std::to_string(layer.layer_id));
      *names = {u"GIS.F" + id, u"GIS.S" + id};
      return 0;
    },
    [](DB_INSTANCE*, const VYRWCHAR* view) {
      g_drops.push_back(vyr::core::narrow(view));
      // The view is recorded first, so the size less one is the index of its answer. A drop beyond
      // the answers given throws instead of reading past the end.
      return g_drop_answers.at(g_drops.size() - 1);
    },
    [](DB_INSTANCE*, int32_t id) { g_released.push_back(id); },
};

TEST(LayerViewsDrop, EachViewDroppedThenTheLayerForgotten) {
  struct Case {
    const char* what;
    int views_rc, first_drop, second_drop, rc;
    size_t drops;
    bool forgotten;
  };
  const Case cases[] = {
      {"both dropped", 0, 0, 0, 0, 2, true},
      {"one already gone", 0, QO_VIEW_NOEXIST, 0, 0, 2, true},
      {"a failed drop stops", 0, QO_DB_IO_ERROR, 0, QO_DB_IO_ERROR, 1, false},
      {"the second fails", 0, 0, QO_NO_PERMISSIONS, QO_NO_PERMISSIONS, 2, false},
      {"a storage without views to give", QO_UNSUPPORTED_STORAGE, 0, 0, QO_UNSUPPORTED_STORAGE, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeConnection conn;
    ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
    conn.backend.add_row(7, "GIS", "PARCELS", "SHAPE");
    QO_LAYER* cached = nullptr;
    // Puts the layer in the cache, so that the second read below can tell whether it was
    // forgotten.
    ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 7, &cached));
    g_drops.clear();
    g_drop_answers = {c.first_drop, c.second_drop};
    g_views_rc = c.views_rc;
    g_released.clear();
    EXPECT_EQ(vyr::common::db_layer_drop_views(&conn.instance, 7, kPolicy), c.rc);
    const std::vector<std::string> all = {"GIS.F7", "GIS.S7"};
    // The expected drops are the first c.drops names: with 1, only GIS.F7, which shows that the
    // failure stopped the second drop.
    EXPECT_EQ(g_drops, std::vector<std::string>(all.begin(), all.begin() + long(c.drops)));
    EXPECT_EQ(g_released, c.forgotten ? std::vector<int32_t>{7} : std::vector<int32_t>{});
    // A forgotten layer is read again; a kept one comes from the cache.
    const size_t reads = conn.backend.calls.size();
    QO_LAYER* again = nullptr;
    ASSERT_EQ(0, DB_layer_get_info(&conn.instance, nullptr, 7, &again));
    EXPECT_EQ(conn.backend.calls.size() > reads, c.forgotten);
  }
}

// Layer 8 has no row, so the lookup itself must fail.
TEST(LayerViewsDrop, NoInstanceOrNoLayerDropsNothing) {
  g_drops.clear();
  EXPECT_EQ(vyr::common::db_layer_drop_views(nullptr, 7, kPolicy), QO_INVALID_POINTER);
  FakeConnection conn;
  ASSERT_EQ(0, db_layer_cache_init(&conn.instance, 0));
  // The last case of the test above leaves an error here; clearing it makes sure the failure comes
  // from the missing layer.
  g_views_rc = 0;
  EXPECT_NE(vyr::common::db_layer_drop_views(&conn.instance, 8, kPolicy), 0);
  EXPECT_TRUE(g_drops.empty());
}

}  // namespace layer_views_drop_test
