// The extent update a stream's release asks for: the stream's cached layer record with
// its extent grown by the shapes the stream wrote.
#include "layers/ora_layer_extent.h"

#include <algorithm>

#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"

namespace vyr::ora {

int db_layer_grow_extent(const OraStreamEditBuffers& w, QO_LAYER* l) {
  bool changed = false;
  const bool written_xy = w.min_x <= w.max_x && w.min_y <= w.max_y;
  if (l->minx > l->maxx || l->miny > l->maxy) {
    l->minx = w.min_x;
    l->miny = w.min_y;
    l->maxx = w.max_x;
    l->maxy = w.max_y;
    changed = true;
  } else if (w.min_x > l->minx && w.max_x < l->maxx && w.min_y > l->miny && w.max_y < l->maxy) {
    // strictly inside: nothing to grow
  } else if (written_xy) {
    l->minx = std::min(l->minx, w.min_x);
    l->miny = std::min(l->miny, w.min_y);
    l->maxx = std::max(l->maxx, w.max_x);
    l->maxy = std::max(l->maxy, w.max_y);
    changed = true;
  }
  if ((l->eflags & kLayerHasZ) && w.min_z <= w.max_z) {
    if (l->minz > l->maxz) {
      l->minz = w.min_z;
      l->minm = w.min_m;
      l->maxz = w.max_z;
      l->maxm = w.max_m;
      changed = true;
    } else if (w.min_z < l->minz || w.max_z > l->maxz) {
      l->minz = std::min(l->minz, w.min_z);
      l->maxz = std::max(l->maxz, w.max_z);
      changed = true;
    }
  }
  // An empty m range takes the written m range alone: the z range, grown above or
  // recorded already, is not shrunk by it.
  if ((l->eflags & kLayerHasM) && w.min_m <= w.max_m) {
    if (l->minm > l->maxm) {
      l->minm = w.min_m;
      l->maxm = w.max_m;
      changed = true;
    } else if (w.min_m < l->minm || w.max_m > l->maxm) {
      l->minm = std::min(l->minm, w.min_m);
      l->maxm = std::max(l->maxm, w.max_m);
      changed = true;
    }
  }
  return changed ? 0 : -1;
}

}  // namespace vyr::ora

extern "C" {

int DB_layer_update_extent(DB_STREAM* stream, QO_LAYER* out) {
  if (!stream || !out) return -1;
  const QO_LAYER* own = stream->common.layer;
  if (!own || own->layer_id <= 0) return -1;
  QO_LAYER* cached = nullptr;
  if (DB_layer_get_info(stream->common.instance, stream, own->layer_id, &cached) != 0 || !cached) return -1;
  *out = *cached;
  return vyr::ora::db_layer_grow_extent(stream->edit, out);
}

}  // extern "C"
