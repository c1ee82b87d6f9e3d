// The view layers over a base layer: every id the LAYERS table lists for it, none as an
// empty answer, and a failed read that hands nothing out.
#include <cstdlib>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace {

constexpr const char* kViewLayers = "SELECT layer_id from VYRSCRIPT:vyr.layers WHERE base_layer_id = ?";

class InformixViewLayers : public ifxtest::ScriptedEngine {};

TEST_F(InformixViewLayers, EveryViewLayerOfTheBaseIsListed) {
  expect(kViewLayers);
  odbc_.binds({"12"});
  odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
  odbc_.row({"14"});
  odbc_.row({"15"});
  odbc_.row({"31"});
  int32_t count = 0;
  int32_t* ids = nullptr;
  ASSERT_EQ(DB_view_layer_get_ids(inst_, 12, &count, &ids), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(ids[0], 14);
  EXPECT_EQ(ids[2], 31);
  std::free(ids);

  expect(kViewLayers);
  odbc_.binds({"7"});
  odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
  ASSERT_EQ(DB_view_layer_get_ids(inst_, 7, &count, &ids), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
}

TEST_F(InformixViewLayers, AFailedReadHandsOutNothing) {
  expect(kViewLayers);
  odbc_.binds({"12"});
  odbc_.fail("42S02", -206, "The specified table (layers) is not in the database.");
  int32_t count = 7;
  int32_t* ids = &count;
  EXPECT_LT(DB_view_layer_get_ids(inst_, 12, &count, &ids), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(DB_view_layer_get_ids(nullptr, 12, &count, &ids), QO_INVALID_POINTER);
  EXPECT_EQ(DB_view_layer_get_ids(inst_, 12, nullptr, &ids), QO_INVALID_POINTER);
}

}  // namespace
