// What the spatial index of a table's spatial column is: a binary layer's grid index
// by its name and grid sizes, the domain index of an SDO_GEOMETRY column with the sizes
// the DBMS chooses itself, or of an ST_Geometry column with the sizes the type keeps.
#include <new>
#include <string>

#include "catalog/ora_object_names.h"
#include "layers/ora_layer_storage.h"
#include "layers/ora_stgeom_index.h"
#include "layers/ora_table_spatial_index.h"
#include "tables/ora_spatial_column.h"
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
    int32_t kind = 0;
    if (t.layer) {
      kind = db_storage_kind_of(t.layer->eflags);
    } else {
      // A column of no layer: the DBMS's description tells its storage.
      int32_t column_kind = 0;
      if (int rc = db_geometry_storage_kind(inst, t.name.owner, t.name.table, t.column, &column_kind)) return rc;
      kind = column_kind == 3 ? kStorageStGeometry : kStorageSdoGeometry;
    }
    if (kind & kStorageBinaryKinds) {
      const QO_LAYER& l = *t.layer;
      // In load-only mode the layer has no index: the record stays empty.
      if (l.gsize1 == -1.0) return 0;
      const std::string name = "A" + std::to_string(uint32_t(l.layer_id)) + "_IX1";
      vyr::core::wcopy(info->index_name, DB_SPATIAL_INDEX_NAME_LEN, vyr::core::widen(name));
      info->gsize1 = l.gsize1, info->gsize2 = l.gsize2, info->gsize3 = l.gsize3;
      return 0;
    }
    if (kind != kStorageSdoGeometry && kind != kStorageStGeometry) return QO_UNSUPPORTED_STORAGE;
    Name index;
    const int32_t rc = db_get_domain_index_name(inst, t.name.owner, t.name.table, t.column, &index);
    if (rc == 1403) return QO_INDEX_NOEXIST;
    if (rc != 0) return QO_DB_IO_ERROR;
    vyr::core::wcopy(info->index_name, DB_SPATIAL_INDEX_NAME_LEN, index);
    // An ST_Geometry index's grid sizes are the ones the type keeps for it.
    if (kind == kStorageStGeometry)
      return db_stgeom_get_column_grid(inst, t.name.owner.c_str(), t.name.table.c_str(), t.column.c_str(),
                                       &info->gsize1, &info->gsize2, &info->gsize3);
    info->gsize1 = -2.0;
    info->gsize2 = info->gsize3 = 0;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
