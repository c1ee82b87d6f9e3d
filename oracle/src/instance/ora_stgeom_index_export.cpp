// The ST_Geometry index export: the layer's index made with the storage of its
// configuration keyword (the built-in parameters without one).
#include "layers/ora_stgeom_index.h"

#include "vyr/backend/layers.h"
#include "vyr/errors.h"

using namespace vyr::ora;

extern "C" {

int DB_stgeom_create_index(DB_INSTANCE* inst, const QO_LAYER* layer) {
  if (!inst || !layer) return QO_INVALID_POINTER;
  vyr_xerr_clear(&inst->common.xerr);
  // The srid lookup may record the layer's own spatial reference on its copy.
  QO_LAYER copy = *layer;
  return db_stgeom_create_layer_index(inst, &copy);
}

}  // extern "C"
