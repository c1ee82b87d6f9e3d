// The shape column of a fetched row into the caller's compressed shape: a shape the
// shape library has read (from text or binary) compressed in the layer's flags, which
// it also widens by what the shape carries.
#include <cstdlib>
#include <cstring>

#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/light/light_instance.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::light {

int db_comp_feature_from_work(KxShape work, QO_LAYER* layer, COMPRESSED_FEATURE* shape) {
  layer->eflags |= light_shape_type_flags(work);
  int rc = light_shape_into_feature(work, layer, shape);
  KxShapeFree(work);
  return rc;
}

int db_layer_reference_for(DB_STREAM* stream, int32_t srid, int (*lookup)(DB_INSTANCE*, int32_t, KxCoordRef*)) {
  KxCoordRef* ref = stream->common.layer->coordref;
  if (ref->srid != -1) return 0;
  const LIGHT_STREAM_SQL& q = stream->sql;
  if (int rc = lookup(stream->common.instance, srid, ref)) return rc;
  if (q.coordref && q.coordref->description && ref->description &&
      std::strcmp(q.coordref->description, ref->description) == 0) {
    // The caller's reference of the same system stands, origins and units included.
    char* kept = ref->description;
    int32_t krc = KxCoordRefDuplicate(q.coordref, ref);
    ref->description = kept;
    if (krc != 0) return MUB_map_shape_error_to_vyr(krc);
    ref->srid = srid;
    stream->srid = srid;
  }
  return 0;
}

}  // namespace vyr::light
