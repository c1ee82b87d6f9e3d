#include "vyr/common/layer_views_drop.h"

#include <new>

#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

namespace vyr::common {

int db_layer_drop_views(DB_INSTANCE* instance, int32_t layer_id, const LayerViewsDropPolicy& policy) {
  if (!instance) return QO_INVALID_POINTER;
  try {
    QO_LAYER* layer = nullptr;
    if (int rc = policy.layer(instance, layer_id, &layer)) return rc;
    std::vector<std::u16string> views;
    if (int rc = policy.views(instance, *layer, &views)) return rc;
    for (const std::u16string& v : views) {
      const int rc = policy.drop(instance, v.c_str());
      if (rc != 0 && rc != QO_VIEW_NOEXIST) return rc;
    }
    if (policy.release) policy.release(instance, layer_id);
    return db_layer_cache_remove(instance, layer_id);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::common
