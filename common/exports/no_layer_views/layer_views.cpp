// A back-end whose layers keep no views of their own (a layer over a view has nothing
// beside that view): dropping a layer's views forgets its cached record.
#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DB_layer_drop_views(DB_INSTANCE* inst, int32_t layer_id) {
  if (!inst) return QO_INVALID_POINTER;
  return db_layer_cache_remove(inst, layer_id);
}

}  // extern "C"
