// DB_layer_drop_views alike on the back-ends that make views over a layer's tables: the
// layer read, each of its views dropped (one already gone is no failure), the layer's
// cached record forgotten. Which views a layer has, and how they are named, is the
// back-end's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vyr/backend_api.h"
#include "vyr/layer_record.h"

namespace vyr::common {

struct LayerViewsDropPolicy {
  // The layer's record (the back-end's cached read).
  int (*layer)(DB_INSTANCE* instance, int32_t layer_id, QO_LAYER** layer);
  // The views to drop, as the drop takes their names; a code for a layer whose
  // storage has none to give.
  int (*views)(DB_INSTANCE* instance, const QO_LAYER& layer, std::vector<std::u16string>* names);
  // One view dropped (the back-end's DB_view_drop).
  int (*drop)(DB_INSTANCE* instance, const VYRWCHAR* view);
  // Before the record is forgotten (optional): what the back-end keeps for the layer.
  void (*release)(DB_INSTANCE* instance, int32_t layer_id);
};

// QO_INVALID_POINTER without an instance; the first failure of the read, the list or a
// drop other than QO_VIEW_NOEXIST, with nothing forgotten; QO_OUT_OF_MEMORY.
int db_layer_drop_views(DB_INSTANCE* instance, int32_t layer_id, const LayerViewsDropPolicy& policy);

}  // namespace vyr::common
