// What a layer's spatial index may be on SQL Server: a grid index for binary storage,
// the DBMS's own index for native geometry and geography columns.
#include "catalog/mss_layer_flags.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_spatial_index.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/shape/layer.h"

namespace {

constexpr int32_t kBinaryStorage = 0x1000000 | 0x2000000;
constexpr int32_t kGridIndex = 1;
constexpr int32_t kNoIndex = -1;
constexpr int32_t kNativeIndex = -6;
constexpr int32_t kBinaryNoGrid = -7;

}  // namespace

extern "C" {

int DB_layer_verify_spatial_index_parameters(QO_LAYER* layer) {
  vyr::common::AskedSpatialIndex asked;
  if (int rc = vyr::common::db_layer_asked_spatial_index(layer, &asked)) return rc;
  const int32_t kind = asked.kind;
  if (layer->eflags & kBinaryStorage) {
    if (kind == kBinaryNoGrid || kind == kNoIndex || kind == 0) return 0;
    if (kind == kGridIndex) return MUB_verify_grid_sizes(layer->coordref, layer->gsize1, layer->gsize2, layer->gsize3);
    return QO_INVALID_GRID_SIZES;
  }
  if (layer->eflags & vyr::sqlserver::kLayerNativeStorage) {
    if (kind == kNativeIndex || kind == kNoIndex) return 0;
    if (kind == 0 || kind == kGridIndex) {
      // A native column takes the DBMS's own index whatever grid was asked for.
      layer->gsize1 = kNativeIndex;
      layer->gsize2 = layer->gsize3 = 0;
      return 0;
    }
    return QO_INVALID_GRID_SIZES;
  }
  return QO_UNSUPPORTED_STORAGE;
}

// SQL Server keeps no type metadata of its own for a layer.
int DB_layer_delete_sqltype_metadata(DB_INSTANCE*, const QO_LAYER*) { return 0; }

}  // extern "C"
