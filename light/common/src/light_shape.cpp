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

int32_t db_shape_type_flags(const COMPRESSED_FEATURE* shape) {
  int32_t flags = 0;
  const int32_t entity = shape->entity;
  switch (entity & ~KX_SHAPE_MULTIPART) {
    case KX_SHAPE_POINT: flags = KX_TYPE_POINT_FLAG; break;
    case KX_SHAPE_LINE:
    case KX_SHAPE_SIMPLE_LINE: flags = KX_TYPE_LINE_FLAG; break;
    case KX_SHAPE_AREA: flags = KX_TYPE_AREA_FLAG; break;
    default: return 0;
  }
  if (entity & KX_SHAPE_MULTIPART) flags |= KX_TYPE_MULTIPART_FLAG;
  if (shape->flags & KX_SF_HAS_Z) flags |= KX_TYPE_Z_FLAG;
  if (shape->flags & KX_SF_HAS_M) flags |= KX_TYPE_M_FLAG;
  return flags;
}

int db_comp_feature_from_work(KxShape work, QO_LAYER* layer, COMPRESSED_FEATURE* shape) {
  layer->eflags |= db_shape_type_flags(work);
  const bool had_points = shape->pts != nullptr;
  if (int rc = MUB_comp_feature_alloc(shape, work->numofpts, layer->eflags, 1)) {
    KxShapeFree(work);
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  }
  int32_t krc = KxsShapeMemcpy(shape, work);
  KxShapeFree(work);
  if (krc != 0) {
    MUB_comp_feature_free(shape);
    return MUB_map_shape_error_to_vyr(krc);
  }
  if (int rc = MUB_feature_compress(shape, layer->eflags)) {
    MUB_comp_feature_free(shape);
    return rc;
  }
  if (!had_points) {
    // Only the transfer form stays with the caller's shape.
    std::free(shape->pts);
    std::free(shape->zs);
    std::free(shape->ms);
    std::free(shape->part_offsets);
    std::free(shape->subpart_offsets);
    shape->pts = nullptr;
    shape->zs = shape->ms = nullptr;
    shape->part_offsets = shape->subpart_offsets = nullptr;
    shape->pts_capacity = shape->parts_capacity = 0;
    shape->flags &= ~KX_SF_ACTIVE;
  }
  return 0;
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
