// On DB2 the index is the back-end's own CREATE INDEX over the Spatial Extender's index
// type, its statistics gathered after.
#include "layers/db2_spatial_index_build.h"

#include <string>

#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "tables/db2_dbms_stats.h"
#include "tables/db2_layer_index_metadata.h"

namespace vyr::db2 {

int db_table_spatial_index_build(DB_INSTANCE* inst, const SpatialIndexBuild& b, const VYRWCHAR* table) {
  const std::u16string sql = u"CREATE INDEX " + b.index + u" ON " + b.object + u" ( " + b.key +
                             u" )  EXTEND USING db2gse.spatial_index (" + db_grid_size_text(b.sizes[0]) + u", " +
                             db_grid_size_text(b.sizes[1]) + u", " + db_grid_size_text(b.sizes[2]) + u") ";
  if (int rc = db_execute_ddlsql(inst, sql, true, 1)) return rc;
  return db_table_analyze(inst, inst->current_user, table);
}

}  // namespace vyr::db2
