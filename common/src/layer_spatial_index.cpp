#include "vyr/common/layer_spatial_index.h"

#include "vyr/errors.h"
#include "vyr/shape/layer.h"

namespace vyr::common {

int db_layer_asked_spatial_index(const QO_LAYER* layer, AskedSpatialIndex* asked) {
  if (!layer) return QO_INVALID_POINTER;
  return MUB_layerinfo_get_spatial_index(layer, &asked->kind, &asked->p1, &asked->p2, &asked->p3);
}

}  // namespace vyr::common
