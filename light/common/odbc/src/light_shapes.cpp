/*
 * Moves shapes between the shape library's form and the feature form, and makes the small layer a
 * stream uses when it has none of its own. That layer carries a reserved id, by which
 * light_stream_layer_free knows what it may free.
 */
#include "vyr/light/odbc/light_shapes.h"

#include <cstdlib>

#include "vyr/errors.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/coordref.h"

// The multipart bit is masked off to find the basic type and added back as a flag, so a multipart
// area with Z gives the area, multipart and Z flags. An unlisted entity gives 0, without
// modifiers.
int32_t light_shape_type_flags(const COMPRESSED_FEATURE* shape) {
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

int light_shape_into_feature(KxShape work, QO_LAYER* layer, COMPRESSED_FEATURE* shape) {
  // Noted before the allocation, which gives the shape a point array of its own.
  const bool had_points = shape->pts != nullptr;
  if (int rc = MUB_comp_feature_alloc(shape, work->numofpts, layer->eflags, 1))
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  if (int32_t krc = KxsShapeMemcpy(shape, work)) {
    MUB_comp_feature_free(shape);
    return MUB_map_shape_error_to_vyr(krc);
  }
  if (int rc = MUB_feature_compress(shape, layer->eflags)) {
    MUB_comp_feature_free(shape);
    return rc;
  }
  // The arrays were made here only for the compression. Pointers and capacities are reset along
  // with them, so that later use of the shape does not take them for live arrays.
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

// description_bytes must be positive. The zeroed buffer starts as an empty text, and the layer is
// handed out only when complete.
int light_stream_layer_make(int32_t description_bytes, QO_LAYER** out) {
  *out = nullptr;
  auto* layer = static_cast<QO_LAYER*>(std::calloc(1, sizeof(QO_LAYER)));
  if (!layer) return QO_OUT_OF_MEMORY;
  layer->layer_id = LIGHT_STREAM_OWN_LAYER_ID;
  layer->eflags = QO_STORAGE_GEOMETRY_TYPE;
  KxCoordRef* ref = nullptr;
  if (int32_t krc = KxCoordRefCreate(&ref)) {
    std::free(layer);
    return MUB_map_shape_error_to_vyr(krc);
  }
  ref->description = static_cast<char*>(std::calloc(1, size_t(description_bytes)));
  if (!ref->description) {
    KxCoordRefFree(ref);
    std::free(layer);
    return QO_OUT_OF_MEMORY;
  }
  layer->coordref = ref;
  *out = layer;
  return 0;
}

// Returns false and leaves the layer alone if it is null or belongs to someone else.
bool light_stream_layer_free(QO_LAYER* layer) {
  if (!layer || layer->layer_id != LIGHT_STREAM_OWN_LAYER_ID) return false;
  if (layer->coordref) {
    // The description was allocated apart from the reference, so it is freed apart and nulled
    // before KxCoordRefFree sees the reference.
    std::free(layer->coordref->description);
    layer->coordref->description = nullptr;
    KxCoordRefFree(layer->coordref);
  }
  std::free(layer);
  return true;
}
