#include "vyr/common/wkb_feature.h"

#include <cstdlib>
#include <cstring>

#include "vyr/core/errlog.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::common {

namespace {

// The shape library's code as the client sees it; out of memory stays -12.
int32_t client_code(int32_t kx) {
  const int32_t mapped = MUB_map_shape_error_to_client(kx);
  return mapped == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : mapped;
}

int32_t core_code(int32_t rc) { return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc; }

}  // namespace

int db_feature_to_wkb(const COMPRESSED_FEATURE* feature, KxCoordRef* ref, uint8_t** buffer, int32_t* capacity,
                      int32_t* size) {
  if (!buffer || !capacity || !size) {
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "db_feature_to_wkb: buffer pointer is NULL.\n\n");
    return QO_INVALID_POINTER;
  }
  if (!feature) return QO_INVALID_POINTER;
  KxShape shape = nullptr;
  int32_t rc = KxShapeCreate(ref, &shape);
  if (rc != 0) {
    rc = client_code(rc);
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "db_feature_to_wkb: Error creating shape, rc = %d.\n\n", rc);
    return rc;
  }
  // The shape library reads the transfer form itself: the caller's feature is not touched.
  if ((rc = KxShapeDuplicate(feature, shape)) != 0) {
    rc = client_code(rc);
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "db_feature_to_wkb: Error duplicating shape, rc = %d.\n\n", rc);
    KxShapeFree(shape);
    return rc;
  }
  int32_t need = 0;
  if ((rc = KxShapeGetWkbSize(shape, &need)) != 0) {
    rc = client_code(rc);
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "db_feature_to_wkb: Error getting OGC WKB size, rc = %d.\n\n", rc);
    KxShapeFree(shape);
    return rc;
  }
  if (!*buffer || *capacity < need) {
    const bool fresh = *buffer == nullptr;
    auto* grown = static_cast<uint8_t*>(std::realloc(*buffer, size_t(need > 0 ? need : 1)));
    if (!grown) {
      MUB_print_vyrerr(nullptr, VYR_LOG_DIAG,
                       fresh ? "db_feature_to_wkb: Error allocating OGC WKB points buffer.\n\n"
                             : "db_feature_to_wkb: Error reallocating OGC WKB points buffer.\n\n");
      KxShapeFree(shape);
      return QO_OUT_OF_MEMORY;
    }
    *buffer = grown;
    *capacity = need;
  }
  rc = KxShapeToWkb(shape, *capacity, size, *buffer);
  KxShapeFree(shape);
  if (rc != 0) {
    rc = client_code(rc);
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "db_feature_to_wkb: Error converting shape to OGC WKB, rc = %d.\n\n", rc);
    std::free(*buffer);
    *buffer = nullptr;
    *capacity = 0;
    return rc;
  }
  return 0;
}

int db_comp_feature_from_shape(const char* caller, KxShape shape, const QO_LAYER* layer, COMPRESSED_FEATURE* feature,
                               const uint8_t* cad, int32_t cad_length, bool strip_points) {
  const bool had_points = feature->pts != nullptr;
  if (!feature->coordref) feature->coordref = layer->coordref;
  int32_t rc = MUB_comp_feature_alloc2(feature, shape);
  if (rc != 0) {
    rc = core_code(rc);
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "%s: Error allocating compressed feature, rc = %d.\n\n", caller, rc);
    return rc;
  }
  if ((rc = KxsShapeMemcpy(feature, shape)) != 0) {
    rc = client_code(rc);
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "%s: Error copying shape to compressed feature, rc = %d.\n\n", caller,
                     rc);
    MUB_comp_feature_free(feature);
    return rc;
  }
  if (cad && cad_length > 0) rc = MUB_set_cad_buffer(feature, cad, cad_length);
  if (rc == 0) rc = MUB_feature_compress(feature, layer->eflags);
  if (cad && cad_length > 0) MUB_set_cad_buffer(feature, nullptr, 0);
  if (rc != 0) {
    rc = core_code(rc);
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "%s: Error compressing feature, rc = %d.\n\n", caller, rc);
    MUB_comp_feature_free(feature);
    return rc;
  }
  if (strip_points && !had_points) {
    // Only the compressed form is kept of a feature that came without point arrays.
    std::free(feature->pts), feature->pts = nullptr;
    std::free(feature->zs), feature->zs = nullptr;
    std::free(feature->ms), feature->ms = nullptr;
    feature->pts_capacity = 0;
    feature->flags &= ~KX_SF_ACTIVE;
  }
  return 0;
}

int db_comp_feature_from_wkb(const uint8_t* wkb, int32_t length, const QO_LAYER* layer, COMPRESSED_FEATURE* feature) {
  if (!feature) {
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "db_comp_feature_from_wkb: COMPRESSED_FEATURE pointer is NULL.\n\n");
    return QO_INVALID_POINTER;
  }
  if (!layer) {
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "db_comp_feature_from_wkb: QO_LAYER pointer is NULL.\n\n");
    return QO_INVALID_POINTER;
  }
  if (!layer->coordref || (!wkb && length > 0)) return QO_INVALID_POINTER;
  KxShape shape = nullptr;
  int32_t rc = KxShapeCreate(layer->coordref, &shape);
  if (rc != 0) {
    rc = client_code(rc);
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "db_comp_feature_from_wkb: Error creating shape, rc = %d.\n\n", rc);
    return rc;
  }
  int32_t type = 0;
  if ((rc = KxShapeFromWkb(wkb, length, &type, shape)) != 0) {
    rc = client_code(rc);
    MUB_print_vyrerr(nullptr, VYR_LOG_DIAG, "db_comp_feature_from_wkb: Error converting OGC WKB to shape, rc = %d.\n\n",
                     rc);
    KxShapeFree(shape);
    return rc;
  }
  rc = db_comp_feature_from_shape("db_comp_feature_from_wkb", shape, layer, feature, nullptr, 0, false);
  KxShapeFree(shape);
  return rc;
}

int32_t db_comp_feature_from_bytes(const uint8_t* bytes, int32_t size, int32_t eflags, COMPRESSED_FEATURE* feature) {
  if (int32_t rc = MUB_comp_feature_alloc_by_size(feature, eflags, size)) return rc;
  if (size > 0) std::memcpy(feature->data, bytes, size_t(size));
  feature->data_size = size;
  feature->flags &= ~KX_SF_ACTIVE;
  return 0;
}

}  // namespace vyr::common
