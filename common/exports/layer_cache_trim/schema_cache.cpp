// The end of a connection's cache of every layer (DB_cache_all_layers): the layer cache
// keeps its first slots and leaves bulk mode, so later layers are read one at a time again.
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

extern "C" {

VYR_EXPORT int DB_connection_disable_schema_cache(DB_INSTANCE* inst) {
  if (!inst) return QO_INVALID_POINTER;
  db_layer_cache_trim(inst);
  return 0;
}

}  // extern "C"
