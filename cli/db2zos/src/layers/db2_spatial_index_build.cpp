// On DB2 for z/OS a bare table's spatial index is the Spatial Extender's: ST_create_index
// in sysproc builds it with the grid sizes (the back-end writes no CREATE INDEX, and z/OS
// gathers no statistics).
#include "layers/db2_spatial_index_build.h"

#include <string>

#include "catalog/db2_gse.h"
#include "connection/db2_instance.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"

namespace vyr::db2 {

int db_table_spatial_index_build(DB_INSTANCE* inst, const SpatialIndexBuild& b, const VYRWCHAR*) {
  QO_LAYER layer{};
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, b.name.owner);
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, b.name.table);
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, db_unquote_identifier(b.key));
  layer.coordref = b.coordref;
  layer.gsize1 = b.sizes[0], layer.gsize2 = b.sizes[1], layer.gsize3 = b.sizes[2];
  const std::u16string index = db_unquote_identifier(b.index);
  return db_sp_gsespatialindex_def_create(inst, &layer, layer.table_name, index.c_str());
}

}  // namespace vyr::db2
