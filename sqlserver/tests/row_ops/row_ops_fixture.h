// What the tests of the delta-row operations share: layer 5 of PARCELS, binary storage,
// put into the instance's layer cache as the server's lookups would find it.
#pragma once

#include <algorithm>

#include <gtest/gtest.h>

#include "../editing/edit_fixture.h"
#include "vyr/common/layer_cache.h"

namespace msstest {

inline void cache_parcels_layer(DB_INSTANCE* inst) {
  ASSERT_EQ(db_layer_cache_init(inst, 8), 0);
  QO_LAYER layer = shape_layer();
  std::copy_n(u"PARCELS", 8, layer.table_name);
  QO_LAYER* cached = nullptr;
  ASSERT_EQ(db_layer_cache_store(inst, nullptr, &layer, &cached, LAYER_STORE_ADD), 0);
}

}  // namespace msstest
