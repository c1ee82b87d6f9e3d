// What the spatial index of a table's spatial column is: a binary layer's grid index
// by its name and grid sizes, an SDO_GEOMETRY layer's domain index with the sizes the
// DBMS chooses itself.
#include <new>
#include <string>

#include "catalog/ora_object_names.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_table_spatial_index.h"
#include "vyr/backend/layers.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

using namespace vyr::ora;

extern "C" {

int DB_table_describe_spatial_index(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    SPATIAL_INDEX_INFO* info) {
  if (!inst || !info) return QO_INVALID_POINTER;
  try {
    *info = SPATIAL_INDEX_INFO{};
    info->minx = info->miny = info->minz = info->minm = 9.999e35;
    info->maxx = info->maxy = info->maxz = info->maxm = -9.999e35;
    OraIndexTarget t;
    if (int rc = db_spatial_index_target(inst, table, column, &t)) return rc;
    if (!t.layer) return QO_OPERATION_NOT_AVAILABLE;
    const QO_LAYER& l = *t.layer;
    const int32_t kind = db_storage_kind_of(l.eflags);
    if (kind & kStorageBinaryKinds) {
      // In load-only mode the layer has no index: the record stays empty.
      if (l.gsize1 == -1.0) return 0;
      const std::string name = "A" + std::to_string(uint32_t(l.layer_id)) + "_IX1";
      vyr::core::wcopy(info->index_name, DB_SPATIAL_INDEX_NAME_LEN, vyr::core::widen(name));
      info->gsize1 = l.gsize1, info->gsize2 = l.gsize2, info->gsize3 = l.gsize3;
      return 0;
    }
    // An ST_Geometry index's grid sizes are the spatial type's to read.
    if (kind != kStorageSdoGeometry) return QO_OPERATION_NOT_AVAILABLE;
    Name index;
    const int32_t rc = db_get_domain_index_name(inst, t.name.owner, t.name.table, t.column, &index);
    if (rc == 1403) return QO_INDEX_NOEXIST;
    if (rc != 0) return QO_DB_IO_ERROR;
    vyr::core::wcopy(info->index_name, DB_SPATIAL_INDEX_NAME_LEN, index);
    info->gsize1 = -2.0;
    info->gsize2 = info->gsize3 = 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
