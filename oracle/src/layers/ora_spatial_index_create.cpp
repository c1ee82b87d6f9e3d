// The spatial index of a layer's column made from a client's index description: the
// grid sizes given or computed, the index of the layer's storage made, and the layer's
// load-only mode and row following the sizes. A column of no layer goes to the plain
// table export.
#include <cstdlib>
#include <new>
#include <string>

#include "catalog/ora_dbtune.h"
#include "catalog/ora_object_names.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_stgeom_index.h"
#include "layers/ora_table_spatial_index.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

constexpr int32_t kCreateVersioned = 0x8;
constexpr int32_t kCreateKeepRowIndexReferences = 0x40000000;

// Grid sizes computed from the layer's shapes on a stream of the connection's own.
int computed_grid_sizes(DB_INSTANCE* inst, QO_LAYER* layer) {
  DB_STREAM* s = nullptr;
  if (int rc = DB_stream_init(&s, inst, nullptr, nullptr)) return rc;
  const int rc = DB_layer_calculate_grid_sizes(s, layer, &layer->gsize1, &layer->gsize2, &layer->gsize3);
  DB_stream_free(s);
  std::free(s);
  return rc;
}

// An older schema of the engine's own tables keeps an ST_Geometry layer without sizes
// as it is.
bool older_schema(const DB_INSTANCE* inst, int32_t below) {
  return inst->admin_tables == 1 && inst->release.release < below;
}

}  // namespace
}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_table_create_spatial_index_with_info(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                            const SPATIAL_INDEX_INFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  try {
    OraIndexTarget t;
    if (int rc = db_spatial_index_target(inst, table, column, &t)) return rc;
    if (!t.reg.registration_id || !t.layer) return DB_table_create_spatial_index(inst, table, column);
    QO_LAYER layer = *t.layer;
    layer.gsize1 = info->gsize1, layer.gsize2 = info->gsize2, layer.gsize3 = info->gsize3;
    DB_DBTUNE_KEYWORD* keyword = nullptr;
    if (layer.layer_config[0]) {
      const int rc = vyr::common::db_dbtune_get_keyword(inst, 0, layer.layer_config, &keyword);
      if (rc == QO_KEYWORD_NO_ROWS || (rc == 0 && !db_dbtune_keyword_found(keyword, layer.layer_config)))
        return QO_DBTUNE_KEYWORD_NOTFOUND;
      if (rc != 0) return rc;
    }
    const int32_t kind = db_storage_kind_of(layer.eflags);
    if (kind & kStorageBinaryKinds) {
      if (layer.gsize1 <= 0) {
        const int rc = computed_grid_sizes(inst, &layer);
        if (rc != 0 && rc != QO_NO_SPATIAL_COLUMN) return rc;
      }
      if (layer.gsize1 >= 0) {
        KeepRowIdIndex keep(inst);
        if (int rc = DB_layer_set_normal_io_mode(inst, &layer, &t.reg, 0)) return rc;
      }
    } else if (kind == kStorageStGeometry) {
      if (layer.gsize1 <= 0) {
        const int rc = computed_grid_sizes(inst, &layer);
        // Without shapes an older schema keeps the layer as it is.
        if (rc == QO_NO_SPATIAL_COLUMN && older_schema(inst, 100001)) return 0;
        if (rc != 0 && rc != QO_NO_SPATIAL_COLUMN) return rc;
      }
      if (layer.gsize1 > 0) {
        if (int rc = db_stgeom_create_layer_index(inst, &layer)) return rc;
        if (t.reg.object_flags & kCreateVersioned) {
          const Name adds = db_make_adds_table_name(t.reg.registration_id, t.reg.owner);
          const Name twin = db_make_adds_index_name(u"A" + std::u16string(vyr::core::widen(std::to_string(layer.layer_id))) +
                                                    u"_IX1");
          if (int rc = db_stgeom_create_index_by_schema(inst, adds.c_str(), std::u16string(layer.owner) + u"." + twin,
                                                        keyword, &layer))
            return rc;
        }
      }
    } else if (kind == kStorageSdoGeometry) {
      // The DBMS parameterises its own index; this back-end does not make a layer's yet.
      return QO_OPERATION_NOT_AVAILABLE;
    } else {
      return QO_UNSUPPORTED_STORAGE;
    }
    // Grid 1 of -1 is load-only mode (and 0 too on a schema older than 10.1).
    const bool load_only = layer.gsize1 == -1.0 || (layer.gsize1 == 0 && older_schema(inst, 101000));
    if (load_only) layer.eflags |= kLayerLoadOnly;
    else layer.eflags &= ~kLayerLoadOnly;
    layer.layer_mask |= kCreateKeepRowIndexReferences;
    return DB_sp_layers_def_update(inst, &layer);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
