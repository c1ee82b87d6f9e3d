// The export of a layer's spatial index: the index itself is the build's
// (stream/db2_grid_index.cpp).
#include <new>

#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "stream/db2_grid_index.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

extern "C" {

int DB_sqltype_create_index(DB_INSTANCE* inst, const QO_LAYER* layer) {
  using namespace vyr::db2;
  if (!inst || !layer) return QO_INVALID_POINTER;
  db_instance_xerr_clear(inst);
  try {
    return db_layer_create_grid_index(inst, layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
